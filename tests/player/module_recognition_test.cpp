/*
 * Checks that recogniseModule names the right format from the first bytes of a module. A case
 * plants its text signatures in a zeroed header block, hands over only as many bytes as the file
 * is said to hold, and compares the format, the MOD channel count and the refused count. The table
 * also fixes the precedence: a usable MOD signature beats SCRM, and SCRM beats the XM text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>

#include "player/loader/loader_front_end.h"

namespace zv::player {
namespace {

// Text to plant at an offset in the block. The copy has no bounds check, so the offset plus the
// text's length must not pass kHeaderBufferSize.
struct Signature {
  std::size_t at;
  std::string text;
};

struct RecognitionCase {
  const char* what;
  std::vector<Signature> signatures;
  ModuleFormat format;
  std::uint16_t channels;
  std::size_t held = kHeaderBufferSize;  // the bytes the file held
  // The count a CH signature asked for when it is above the limit: 32CH is accepted and leaves 0,
  // 33CH gives 33. 0CHN is refused too, but leaves 0.
  std::uint16_t tooManyModChannels = 0;
};

class RecognitionTest : public ::testing::TestWithParam<RecognitionCase> {};

TEST_P(RecognitionTest, FindsTheFormatInTheHeaderBlock) {
  std::array<std::uint8_t, kHeaderBufferSize> header{};
  for (const Signature& s : GetParam().signatures) std::memcpy(header.data() + s.at, s.text.data(), s.text.size());
  // Signatures are planted whole even beyond held, so only the span's length hides them. With held
  // at 1083, M.K. at 1080 has its last byte at index 1083, just outside.
  const Recognised r = recogniseModule(std::span<const std::uint8_t>(header).first(GetParam().held));
  EXPECT_EQ(r.format, GetParam().format);
  EXPECT_EQ(r.modChannels, GetParam().channels);
  EXPECT_EQ(r.tooManyModChannels, GetParam().tooManyModChannels);
}

const Signature kXm{0, "Extended Module:"};
const Signature kS3m{44, "SCRM"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognitionTest,
    ::testing::Values(
        RecognitionCase{"MK with dots", {{1080, "M.K."}}, ModuleFormat::Mod, 4},
        RecognitionCase{"MK with exclamation marks", {{1080, "M!K!"}}, ModuleFormat::Mod, 4},
        RecognitionCase{"FLT4", {{1080, "FLT4"}}, ModuleFormat::Mod, 4},
        RecognitionCase{"OCTA", {{1080, "OCTA"}}, ModuleFormat::Mod, 8},
        RecognitionCase{"6CHN", {{1080, "6CHN"}}, ModuleFormat::Mod, 6},
        RecognitionCase{"12CH", {{1080, "12CH"}}, ModuleFormat::Mod, 12},
        RecognitionCase{"32CH", {{1080, "32CH"}}, ModuleFormat::Mod, 32},
        RecognitionCase{"0CHN is no MOD", {{1080, "0CHN"}}, ModuleFormat::Unknown, 0},
        RecognitionCase{"00CH is no MOD", {{1080, "00CH"}}, ModuleFormat::Unknown, 0},
        RecognitionCase{"33CH is no MOD, and says why", {{1080, "33CH"}}, ModuleFormat::Unknown, 0, 1084, 33},
        RecognitionCase{"99CH is no MOD, and says why", {{1080, "99CH"}}, ModuleFormat::Unknown, 0, 1084, 99},
        RecognitionCase{"an S3M with 40CH stays an S3M", {kS3m, {1080, "40CH"}}, ModuleFormat::S3m, 0},
        RecognitionCase{"an XM with 0CHN stays an XM", {kXm, {1080, "0CHN"}}, ModuleFormat::Xm, 0},
        RecognitionCase{"an XM with M.K. is a MOD", {kXm, {1080, "M.K."}}, ModuleFormat::Mod, 4},
        RecognitionCase{"an S3M with M.K. is a MOD", {kS3m, {1080, "M.K."}}, ModuleFormat::Mod, 4},
        RecognitionCase{"S3M", {kS3m}, ModuleFormat::S3m, 0},
        RecognitionCase{"S3M before XM", {kXm, kS3m}, ModuleFormat::S3m, 0},
        RecognitionCase{"XM", {kXm}, ModuleFormat::Xm, 0},
        RecognitionCase{"nothing", {}, ModuleFormat::Unknown, 0},
        // A file shorter than the block: a signature counts only where the file reaches all of it.
        RecognitionCase{"M.K. one byte past the end", {{1080, "M.K."}}, ModuleFormat::Unknown, 0, 1083},
        RecognitionCase{"S3M in 48 bytes", {kS3m, {1080, "M.K."}}, ModuleFormat::S3m, 0, 48},
        RecognitionCase{"SCRM one byte past the end", {kS3m}, ModuleFormat::Unknown, 0, 47},
        RecognitionCase{"XM in 16 bytes", {kXm}, ModuleFormat::Xm, 0, 16},
        RecognitionCase{"Extended Module one byte past the end", {kXm}, ModuleFormat::Unknown, 0, 15},
        RecognitionCase{"an empty file", {}, ModuleFormat::Unknown, 0, 0}),
    [](const auto& test) {
      std::string n = test.param.what;
      // GoogleTest wants names of letters, digits and underscores, with no two alike. Labels that
      // differ only in punctuation would collide here: M.K. and M!K! both turn into M_K_.
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

}  // namespace
}  // namespace zv::player
