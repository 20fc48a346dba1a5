#pragma once
// One voice's sound over a stretch of output samples, mixed in runs: as many
// samples as pass before its address or its ramp meets a bound, or the ramp
// takes a step (gf1_voice_step.h). Within a run the volume and pan hold, so
// their gains are looked up once and folded into one gain per side, and the
// address moves by whole steps with no check.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gf1/gf1.h"

namespace zv::gf1 {

// The sample at the current address, interpolated toward the next one by the
// address fraction, on the 16-bit output scale.
std::int32_t sampleAt(std::span<const std::uint8_t> dram, const Gf1Voice& v);

// Which of the voice's interrupts came (bound met with the IRQ bit set).
struct VoiceIrqs {
  bool wave = false;
  bool ramp = false;
};

// Where a block's voices add their sound. A voice that stands still (stopped,
// or at frequency 0) adds one level over its whole run: that goes into the
// held buffers as a difference, +level at the run's first sample and -level
// after its last, so the block's held sound is their running sum and costs
// the same for any number of such voices.
struct MixTarget {
  std::int32_t* left;       // frames samples each
  std::int32_t* right;
  std::int32_t* heldLeft;   // frames + 1 samples each
  std::int32_t* heldRight;
};

// Adds the held sound of a block of count samples (the running sums of the
// held buffers) into its left and right sums.
inline void addHeldSound(const MixTarget& t, std::size_t count) {
  std::int32_t heldLeft = 0;
  std::int32_t heldRight = 0;
  for (std::size_t i = 0; i < count; ++i) {
    heldLeft += t.heldLeft[i];
    heldRight += t.heldRight[i];
    t.left[i] += heldLeft;
    t.right[i] += heldRight;
  }
}

// The inner loops that mix a run: plain ones, or ones that take eight
// samples at once with AVX2 or sixteen with AVX-512 (F, BW, VL, VBMI), giving
// the same sums. Loops the CPU lacks give way to the widest it has.
enum class MixLoops { Plain, Avx2, Avx512 };
bool avx2Available();
bool avx512Available();
bool mixLoopsAvailable(MixLoops loops);
// The fastest this CPU runs.
MixLoops hostMixLoops();

// Adds frames output samples of the voice into the target (only when
// audible), moving its address and its ramp as the chip does after each.
VoiceIrqs mixVoice(std::span<const std::uint8_t> dram, Gf1Voice& v, std::int64_t frames, bool audible,
                   const MixTarget& target, MixLoops loops = hostMixLoops());

}  // namespace zv::gf1
