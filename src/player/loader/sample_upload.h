#pragma once
// Everything the loaders do to the card: preparing it for a song, choosing
// where each sample goes in card memory, writing blocks of sample data from
// the TransferBuffer (port writes or DMA) and sealing every sample's end with
// one extra value for the card's interpolation.
#include <cstdint>

namespace zv::player {

struct ModulePlayer;
struct SampleRecord;

struct UploadState {
  std::uint8_t uploadByDma = 0;  // 1 = DMA, 0 = port writes (forced 0 without a DMA channel)
  std::uint8_t dmaPrimed = 0;    // the priming transfers after the last prepareCard are done
  std::uint8_t dmaFailed = 0;    // a transfer did not finish in time: DMA uploads are abandoned
};

// cardAddress of a sample that found no room: one past the end of card memory.
constexpr std::uint32_t kNoPlace = 0x100000;

// Status reads allowed for one DMA transfer to reach terminal count. A
// transfer of 64 KB takes far fewer; running out means the controller or the
// card does not answer, and the load reports a read error (status 6).
constexpr std::uint32_t kDmaWaitLimit = 100000;

// --- card_preparation.cpp

// Resets the card and sets it up for the song (voice count from channelCount,
// latches from the configured IRQ and DMA channel).
void prepareCard(ModulePlayer& player);

// --- sample_placement.cpp

// XM rule: sets cardAddress (kNoPlace when there is no room) and may turn a
// 16-bit sample into kept-as-8-bit (sampleWidth 2, offsets halved). Returns
// false when the sample has no place. Does not round the fills.
bool placeXmSample(ModulePlayer& player, SampleRecord& sample);
// Rounds all four bank fills up: to 32 for DMA uploads, to 2 otherwise.
void roundBankFills(ModulePlayer& player);
// MOD and S3M rule: behind everything placed so far, 8-bit, running through
// the banks. A sample that would not end inside card memory gets kNoPlace and
// leaves the fills as they are.
bool placeLinearSample(ModulePlayer& player, SampleRecord& sample);

// --- sample_upload.cpp

// Writes count bytes (1..65536) from the start of the TransferBuffer to card
// memory from cardAddress on. Bytes that would land at or beyond the end of
// card memory are dropped, so a sample with no place gets nothing. Returns
// false when a DMA transfer timed out (the load's status becomes 2, reported
// as 6) or DMA uploads were already abandoned.
bool uploadBlock(ModulePlayer& player, std::uint32_t cardAddress, std::uint32_t count, bool width16,
                 bool flipSign);

// Copies the loop start value (or the last value) behind every placed sample.
void sealSampleEnds(ModulePlayer& player);

}  // namespace zv::player
