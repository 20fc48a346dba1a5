// A voice's sound: the sample at its address, interpolated by the address
// fraction, scaled by its logarithmic volume and its pan position.
#include "platform/gf1/gf1_voice_mix.h"

#include <array>
#include <cmath>
#include <numbers>

#include "platform/cpu_features.h"
#include "platform/gf1/gf1_voice_step.h"

// x86-64 builds carry AVX2 and AVX-512 variants of the inner loops beside
// the plain ones and take the widest the CPU has; the build itself stays
// plain x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_GF1_WIDE_LOOPS 1
// GCC 12's AVX-512 shifts and gathers pass an undefined vector as their
// unused merge source, which its own uninitialised-use check then reports
// wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#else
#define ZV_GF1_WIDE_LOOPS 0
#endif

namespace zv::gf1 {

namespace {

constexpr int kUnityShift = 16;  // gains are in 1/65536
constexpr std::uint32_t kByteMask = Gf1::kDramSize - 1;

// Level of each 12-bit volume: 4-bit exponent e and 8-bit mantissa m give
// (256 + m) x 2^e, scaled so that 4095 is unity. One exponent step is 6 dB;
// 0 is silence.
const std::array<std::int32_t, 4096>& volumeGains() {
  static const auto table = [] {
    std::array<std::int32_t, 4096> t{};
    for (int v = 1; v <= kMaxVolume; ++v) {
      const double level = std::ldexp(256 + (v & 0xFF), v >> 8) / std::ldexp(511, 15);
      t[v] = static_cast<std::int32_t>(std::lround(level * (1 << kUnityShift)));
    }
    return t;
  }();
  return table;
}

// Constant-power pan: left = cos, right = sin of an angle that runs from 0 to
// 45 degrees over positions 0-7 and on to 90 degrees at 15.
struct PanGain {
  std::int32_t left;
  std::int32_t right;
};
const std::array<PanGain, 16>& panGains() {
  static const auto table = [] {
    std::array<PanGain, 16> t{};
    for (int p = 0; p < 16; ++p) {
      const double degrees = p <= 7 ? p * 45.0 / 7 : 45.0 + (p - 7) * 45.0 / 8;
      const double angle = degrees * std::numbers::pi / 180;
      t[p] = {static_cast<std::int32_t>(std::lround(std::cos(angle) * (1 << kUnityShift))),
              static_cast<std::int32_t>(std::lround(std::sin(angle) * (1 << kUnityShift)))};
    }
    return t;
  }();
  return table;
}

// 8-bit data are signed bytes, the next one wrapping at the end of card
// memory. 16-bit data are signed little-endian words addressed by sample
// index within their 256 KB bank: byte (a AND C0000h) OR ((a AND 1FFFFh) x 2),
// the next one wrapping inside the bank. Either comes out on the 16-bit
// scale, taken toward the next sample by the 9-bit fraction, rounding down.
struct Bytes {
  static std::int32_t interpolate(const std::uint8_t* dram, std::uint32_t a, std::int32_t fraction) {
    const std::int32_t s0 = static_cast<std::int8_t>(dram[a & kByteMask]);
    const std::int32_t s1 = static_cast<std::int8_t>(dram[(a + 1) & kByteMask]);
    // (s1 - s0) x 256 x fraction / 512, with the 256 taken out.
    return s0 * 256 + (((s1 - s0) * fraction) >> 1);
  }
};
struct Words {
  static std::int32_t word(const std::uint8_t* dram, std::uint32_t index) {
    const std::uint32_t b = (index & 0xC0000) | ((index & 0x1FFFF) << 1);
    return static_cast<std::int16_t>(dram[b] | (dram[b + 1] << 8));
  }
  static std::int32_t interpolate(const std::uint8_t* dram, std::uint32_t a, std::int32_t fraction) {
    const std::int32_t s0 = word(dram, a);
    const std::int32_t s1 = word(dram, (a & 0xC0000) | ((a + 1) & 0x1FFFF));
    return s0 + (((s1 - s0) * fraction) >> kFractionBits);
  }
};

template <class Data>
std::int32_t interpolated(const std::uint8_t* dram, std::uint32_t fixed) {
  const std::uint32_t a = (fixed >> kFractionBits) & kByteMask;
  return Data::interpolate(dram, a, static_cast<std::int32_t>(fixed & 0x1FF));
}

// One side's gain: the volume's and the pan's folded into one, at most
// unity, so that a 16-bit sample times it fits 32 bits.
std::int32_t sideGain(std::int32_t volume, std::int32_t pan) {
  return static_cast<std::int32_t>((std::int64_t{volume} * pan) >> kUnityShift);
}

std::int32_t scaled(std::int32_t sample, std::int32_t gain) { return (sample * gain) >> kUnityShift; }

// The address moves by delta (in 1/512 samples, wrapping as 32 bits) after
// each output sample; within a run it stays between its bounds, so it needs
// no check.
template <class Data>
void mixMoving(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, std::int32_t gainLeft,
               std::int32_t gainRight, std::int64_t count, std::int32_t* left, std::int32_t* right) {
  // Unrolled, the samples' loads and products overlap (about a tenth faster).
#pragma GCC unroll 4
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int32_t sample = interpolated<Data>(dram, pos);
    left[i] += scaled(sample, gainLeft);
    right[i] += scaled(sample, gainRight);
    pos += delta;
  }
}

// The same while the ramp steps after every sample: the volume moves by
// volumeDelta (in 12-bit units) after each, and each sample takes its gains
// from the volume it is mixed with.
template <class Data>
void mixRamping(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, int volume, int volumeDelta,
                PanGain pan, std::int64_t count, std::int32_t* left, std::int32_t* right) {
  const auto& gains = volumeGains();
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int32_t gain = gains[volume & kMaxVolume];
    const std::int32_t sample = interpolated<Data>(dram, pos);
    left[i] += scaled(sample, sideGain(gain, pan.left));
    right[i] += scaled(sample, sideGain(gain, pan.right));
    pos += delta;
    volume += volumeDelta;
  }
}

// The inner loops of one kind, for 8-bit and 16-bit data.
struct Loops {
  using Moving = void (*)(const std::uint8_t*, std::uint32_t, std::uint32_t, std::int32_t, std::int32_t,
                          std::int64_t, std::int32_t*, std::int32_t*);
  using Ramping = void (*)(const std::uint8_t*, std::uint32_t, std::uint32_t, int, int, PanGain, std::int64_t,
                           std::int32_t*, std::int32_t*);
  Moving moving8;
  Moving moving16;
  Ramping ramping8;
  Ramping ramping16;
};

constexpr Loops kPlainLoops{&mixMoving<Bytes>, &mixMoving<Words>, &mixRamping<Bytes>, &mixRamping<Words>};

#if ZV_GF1_WIDE_LOOPS
// Eight samples at once with AVX2, the same arithmetic lane by lane. Lane k
// of a group mixes the sample at pos + k x delta (wrapping as 32 bits, as the
// plain loop's address does). Where the group's samples lie close together
// (NearBytes, NearWords) one 16-byte load brings them all in; otherwise one
// gather reads the 32-bit word at each sample's address: for 8-bit data its bytes 0 and 1 are the sample and the
// next one, for 16-bit data its two halves are. A group whose words would
// not both lie in card memory and hold the next sample (an 8-bit sample in
// the last three bytes of memory, a 16-bit one at the end of its bank, whose
// next wraps to the bank's start) takes the plain loop: no read ever leaves
// card memory.
//
// The interpolation is done as one multiply-add of 16-bit pairs: with the
// fraction f, s0 x (512 - f) + s1 x f, shifted down by 9, is exactly
// s0 + (s1 - s0) x f / 512 rounded down. 8-bit samples enter it x 256, so
// that the same shift gives s0 x 256 + ((s1 - s0) x f >> 1).
#define ZV_AVX2 __attribute__((target("avx2")))

ZV_AVX2 inline __m256i lanes(std::uint32_t first, std::uint32_t delta) {
  const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)),
                          _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int>(delta))));
}

// Each lane's 16-bit weights: 512 - f in the low half, f in the high half.
ZV_AVX2 inline __m256i weights(__m256i pos) {
  const __m256i f = _mm256_and_si256(pos, _mm256_set1_epi32(0x1FF));
  return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(512), f), _mm256_slli_epi32(f, 16));
}

ZV_AVX2 inline __m256i byteAddresses(__m256i pos) {
  return _mm256_and_si256(_mm256_srli_epi32(pos, kFractionBits), _mm256_set1_epi32(static_cast<int>(kByteMask)));
}

struct WideBytes {
  using Plain = Bytes;
  // False when a word would reach past the end of card memory.
  ZV_AVX2 static bool samples(const std::uint8_t* dram, __m256i pos, std::uint32_t, std::uint32_t, __m256i& out) {
    const __m256i a = byteAddresses(pos);
    const __m256i last = _mm256_set1_epi32(static_cast<int>(Gf1::kDramSize - 4));
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(a, last)) != 0) return false;
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(dram), a, 1);
    // Bytes 0 and 1 of each word into the high bytes of its two halves.
    const __m256i spread = _mm256_setr_epi8(-1, 0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13,  //
                                            -1, 0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13);
    const __m256i pairs = _mm256_shuffle_epi8(words, spread);
    out = _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights(pos)), kFractionBits);
    return true;
  }
};

// 8-bit data at less than two samples a step: a group's samples and the
// next ones lie within 15 bytes of its lowest address (lane 0's going
// forward, lane 7's going backward: a run's address moves one way between
// the voice's bounds), which one 16-byte load brings in; a byte shuffle hands
// each lane its two. The shuffle picks only among the loaded bytes, and
// groups near the end of memory gather.
struct NearBytes {
  using Plain = Bytes;
  static constexpr std::uint32_t kLoad = 16;
  static constexpr std::uint32_t kBelowStep = 2u << kFractionBits;
  // Lane 7 is at most (fraction + 7 x step) / 512 samples past lane 0, and
  // its next sample one more: all within the load.
  static_assert(0x1FF + 7 * (kBelowStep - 1) < (kLoad - 1) << kFractionBits);
  ZV_AVX2 static bool samples(const std::uint8_t* dram, __m256i pos, std::uint32_t first, std::uint32_t delta,
                              __m256i& out) {
    const std::uint32_t a0 = (first >> kFractionBits) & kByteMask;
    const std::uint32_t a7 = ((first + 7 * delta) >> kFractionBits) & kByteMask;
    const std::uint32_t low = std::min(a0, a7);
    if (low > Gf1::kDramSize - kLoad) return WideBytes::samples(dram, pos, first, delta, out);
    const __m256i offset = _mm256_sub_epi32(byteAddresses(pos), _mm256_set1_epi32(static_cast<int>(low)));
    const __m256i bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + low)));
    // Each lane's shuffle: bytes offset and offset + 1 into the high bytes of its halves.
    const __m256i control = _mm256_add_epi32(_mm256_mullo_epi32(offset, _mm256_set1_epi32(0x01000100)),
                                             _mm256_set1_epi32(0x01800080));
    const __m256i pairs = _mm256_shuffle_epi8(bytes, control);
    out = _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights(pos)), kFractionBits);
    return true;
  }
};

struct WideWords {
  using Plain = Words;
  // False when a sample is its bank's last: its next one is not beside it.
  ZV_AVX2 static bool samples(const std::uint8_t* dram, __m256i pos, std::uint32_t, std::uint32_t, __m256i& out) {
    const __m256i a = byteAddresses(pos);
    const __m256i index = _mm256_and_si256(a, _mm256_set1_epi32(0x1FFFF));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(index, _mm256_set1_epi32(0x1FFFF))) != 0) return false;
    const __m256i b =
        _mm256_or_si256(_mm256_and_si256(a, _mm256_set1_epi32(0xC0000)), _mm256_slli_epi32(index, 1));
    const __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(dram), b, 1);
    out = _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights(pos)), kFractionBits);
    return true;
  }
};

// 16-bit data at less than 0.86 samples a step: a group's samples and the
// next ones lie within 8 words from its lowest index; unless that stretch
// passes the bank's end, one 16-byte load and a shuffle bring them in.
struct NearWords {
  using Plain = Words;
  static constexpr std::uint32_t kLoadWords = 8;
  static constexpr std::uint32_t kBelowStep = 439;  // 0.86 samples
  static_assert(0x1FF + 7 * (kBelowStep - 1) < (kLoadWords - 1) << kFractionBits);
  ZV_AVX2 static bool samples(const std::uint8_t* dram, __m256i pos, std::uint32_t first, std::uint32_t delta,
                              __m256i& out) {
    const std::uint32_t a0 = (first >> kFractionBits) & kByteMask;
    const std::uint32_t a7 = ((first + 7 * delta) >> kFractionBits) & kByteMask;
    const std::uint32_t low = std::min(a0, a7);
    if ((low & 0x1FFFF) > 0x20000 - kLoadWords) return WideWords::samples(dram, pos, first, delta, out);
    const __m256i offset = _mm256_sub_epi32(byteAddresses(pos), _mm256_set1_epi32(static_cast<int>(low)));
    const std::uint32_t b = (low & 0xC0000) | ((low & 0x1FFFF) << 1);
    const __m256i words = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + b)));
    // Each lane's shuffle: the four bytes from word offset on.
    const __m256i control = _mm256_add_epi32(_mm256_mullo_epi32(offset, _mm256_set1_epi32(0x02020202)),
                                             _mm256_set1_epi32(0x03020100));
    const __m256i pairs = _mm256_shuffle_epi8(words, control);
    out = _mm256_srai_epi32(_mm256_madd_epi16(pairs, weights(pos)), kFractionBits);
    return true;
  }
};

ZV_AVX2 inline void addScaled(__m256i sample, __m256i gainLeft, __m256i gainRight, std::int32_t* left,
                              std::int32_t* right) {
  auto* l = reinterpret_cast<__m256i*>(left);
  auto* r = reinterpret_cast<__m256i*>(right);
  const __m256i toLeft = _mm256_srai_epi32(_mm256_mullo_epi32(sample, gainLeft), kUnityShift);
  const __m256i toRight = _mm256_srai_epi32(_mm256_mullo_epi32(sample, gainRight), kUnityShift);
  _mm256_storeu_si256(l, _mm256_add_epi32(_mm256_loadu_si256(l), toLeft));
  _mm256_storeu_si256(r, _mm256_add_epi32(_mm256_loadu_si256(r), toRight));
}

template <class Wide>
ZV_AVX2 void mixMovingWide(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, std::int32_t gainLeft,
                           std::int32_t gainRight, std::int64_t count, std::int32_t* left, std::int32_t* right) {
  using Plain = typename Wide::Plain;
  __m256i at = lanes(pos, delta);
  const __m256i group = _mm256_set1_epi32(static_cast<int>(delta * 8));
  const __m256i wideLeft = _mm256_set1_epi32(gainLeft);
  const __m256i wideRight = _mm256_set1_epi32(gainRight);
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i sample;
    if (Wide::samples(dram, at, pos + static_cast<std::uint32_t>(i) * delta, delta, sample)) {
      addScaled(sample, wideLeft, wideRight, left + i, right + i);
    } else {
      mixMoving<Plain>(dram, pos + static_cast<std::uint32_t>(i) * delta, delta, gainLeft, gainRight, 8, left + i,
                       right + i);
    }
    at = _mm256_add_epi32(at, group);
  }
  mixMoving<Plain>(dram, pos + static_cast<std::uint32_t>(i) * delta, delta, gainLeft, gainRight, count - i,
                   left + i, right + i);
}

// A side's gains from the volumes' gains: (gain x pan) >> 16 as sideGain
// takes it. Both are at most unity (65536), so the product fits 32 bits
// unsigned except when both are unity; a pan at unity passes the gain on.
ZV_AVX2 inline __m256i sideGains(__m256i gain, std::int32_t pan) {
  if (pan == 1 << kUnityShift) return gain;
  return _mm256_srli_epi32(_mm256_mullo_epi32(gain, _mm256_set1_epi32(pan)), kUnityShift);
}

template <class Wide>
ZV_AVX2 void mixRampingWide(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, int volume,
                            int volumeDelta, PanGain pan, std::int64_t count, std::int32_t* left,
                            std::int32_t* right) {
  using Plain = typename Wide::Plain;
  const int* gains = volumeGains().data();
  __m256i at = lanes(pos, delta);
  __m256i volumes = lanes(static_cast<std::uint32_t>(volume), static_cast<std::uint32_t>(volumeDelta));
  const __m256i group = _mm256_set1_epi32(static_cast<int>(delta * 8));
  const __m256i volumeGroup = _mm256_set1_epi32(volumeDelta * 8);
  const __m256i volumeMask = _mm256_set1_epi32(kMaxVolume);
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i sample;
    if (Wide::samples(dram, at, pos + static_cast<std::uint32_t>(i) * delta, delta, sample)) {
      const __m256i gain = _mm256_i32gather_epi32(gains, _mm256_and_si256(volumes, volumeMask), 4);
      addScaled(sample, sideGains(gain, pan.left), sideGains(gain, pan.right), left + i, right + i);
    } else {
      mixRamping<Plain>(dram, pos + static_cast<std::uint32_t>(i) * delta, delta,
                        volume + static_cast<int>(i) * volumeDelta, volumeDelta, pan, 8, left + i, right + i);
    }
    at = _mm256_add_epi32(at, group);
    volumes = _mm256_add_epi32(volumes, volumeGroup);
  }
  mixRamping<Plain>(dram, pos + static_cast<std::uint32_t>(i) * delta, delta,
                    volume + static_cast<int>(i) * volumeDelta, volumeDelta, pan, count - i, left + i, right + i);
}

// Runs whose step is small enough load each group's data in one piece.
template <class Near, class Far>
ZV_AVX2 void mixMovingAuto(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, std::int32_t gainLeft,
                           std::int32_t gainRight, std::int64_t count, std::int32_t* left, std::int32_t* right) {
  const bool near = std::min(delta, 0u - delta) < Near::kBelowStep;
  (near ? mixMovingWide<Near> : mixMovingWide<Far>)(dram, pos, delta, gainLeft, gainRight, count, left, right);
}

template <class Near, class Far>
ZV_AVX2 void mixRampingAuto(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, int volume,
                            int volumeDelta, PanGain pan, std::int64_t count, std::int32_t* left,
                            std::int32_t* right) {
  const bool near = std::min(delta, 0u - delta) < Near::kBelowStep;
  (near ? mixRampingWide<Near> : mixRampingWide<Far>)(dram, pos, delta, volume, volumeDelta, pan, count, left,
                                                       right);
}

constexpr Loops kAvx2Loops{&mixMovingAuto<NearBytes, WideBytes>, &mixMovingAuto<NearWords, WideWords>,
                           &mixRampingAuto<NearBytes, WideBytes>, &mixRampingAuto<NearWords, WideWords>};

// Sixteen samples at once with AVX-512 (F, BW, VL and VBMI), the same
// arithmetic as the AVX2 loops. A run's last samples, fewer than sixteen,
// are one group whose other lanes are masked off: they read nothing and
// store nothing. Where a group's samples lie close together one or two
// 64-byte loads and a byte or word permute bring them in; otherwise a gather,
// and near the end of memory or of a bank the plain loop, as above.
#define ZV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// The lanes of one group: their addresses, the first one's and the step,
// and which of them belong to the run (the lowest n, the last being n - 1).
struct Group {
  __m512i pos;
  std::uint32_t first;
  std::uint32_t delta;
  std::uint32_t last;
  __mmask16 mask;
};

ZV_AVX512 inline __m512i lanes16(std::uint32_t first, std::uint32_t delta) {
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)),
                          _mm512_mullo_epi32(k, _mm512_set1_epi32(static_cast<int>(delta))));
}

// As weights(): 512 - f in the low half, f in the high half, taken as
// (f << 16 | 512) - f, which borrows nothing from the high half.
ZV_AVX512 inline __m512i weights16(__m512i pos) {
  const __m512i f = _mm512_and_si512(pos, _mm512_set1_epi32(0x1FF));
  return _mm512_sub_epi32(_mm512_or_si512(_mm512_slli_epi32(f, 16), _mm512_set1_epi32(512)), f);
}

ZV_AVX512 inline __m512i byteAddresses16(__m512i pos) {
  return _mm512_and_si512(_mm512_srli_epi32(pos, kFractionBits), _mm512_set1_epi32(static_cast<int>(kByteMask)));
}

ZV_AVX512 inline __m512i interpolate16(__m512i pairs, __m512i pos) {
  return _mm512_srai_epi32(_mm512_madd_epi16(pairs, weights16(pos)), kFractionBits);
}

// The lowest of a group's byte addresses: its first lane's going forward,
// its last lane's going backward.
inline std::uint32_t lowestAddress(const Group& g) {
  const std::uint32_t a0 = (g.first >> kFractionBits) & kByteMask;
  const std::uint32_t aLast = ((g.first + g.last * g.delta) >> kFractionBits) & kByteMask;
  return std::min(a0, aLast);
}

struct WideBytes16 {
  using Plain = Bytes;
  ZV_AVX512 static bool samples(const std::uint8_t* dram, const Group& g, __m512i& out) {
    const __m512i a = byteAddresses16(g.pos);
    const __m512i last = _mm512_set1_epi32(static_cast<int>(Gf1::kDramSize - 4));
    if (_mm512_mask_cmpgt_epu32_mask(g.mask, a, last) != 0) return false;
    const __m512i words = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), g.mask, a, dram, 1);
    const __m512i spread =
        _mm512_broadcast_i32x4(_mm_setr_epi8(-1, 0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13));
    out = interpolate16(_mm512_shuffle_epi8(words, spread), g.pos);
    return true;
  }
};

// 8-bit data at less than 4.13 samples a step: a group's samples and the
// next ones lie within 63 bytes of its lowest address, which one 64-byte load
// brings in. Each lane's offset from that address (bits 9-14 of its address
// less the lowest one's) goes into bytes 1 and 3 of its permute control, and
// the next sample's is one more; the permute puts the two bytes into the high
// bytes of the lane's halves and zeroes the low ones.
struct NearBytes16 {
  using Plain = Bytes;
  static constexpr std::uint32_t kLoad = 64;
  static constexpr std::uint32_t kBelowStep = 2117;
  static_assert(0x1FF + 15 * (kBelowStep - 1) < (kLoad - 1) << kFractionBits);
  ZV_AVX512 static bool samples(const std::uint8_t* dram, const Group& g, __m512i& out) {
    const std::uint32_t low = lowestAddress(g);
    if (low > Gf1::kDramSize - kLoad) return WideBytes16::samples(dram, g, out);
    const __m512i offset = _mm512_sub_epi32(g.pos, _mm512_set1_epi32(static_cast<int>(low << kFractionBits)));
    const __m512i pick = _mm512_set1_epi64(0x2920292009000900);  // bits 9-16 of each lane into bytes 1 and 3
    const __m512i control =
        _mm512_add_epi32(_mm512_multishift_epi64_epi8(pick, offset), _mm512_set1_epi32(0x01000000));
    const __m512i bytes = _mm512_loadu_si512(dram + low);
    out = interpolate16(_mm512_maskz_permutexvar_epi8(0xAAAAAAAAAAAAAAAA, control, bytes), g.pos);
    return true;
  }
};

struct WideWords16 {
  using Plain = Words;
  ZV_AVX512 static bool samples(const std::uint8_t* dram, const Group& g, __m512i& out) {
    const __m512i a = byteAddresses16(g.pos);
    const __m512i index = _mm512_and_si512(a, _mm512_set1_epi32(0x1FFFF));
    if (_mm512_mask_cmpeq_epi32_mask(g.mask, index, _mm512_set1_epi32(0x1FFFF)) != 0) return false;
    const __m512i b =
        _mm512_or_si512(_mm512_and_si512(a, _mm512_set1_epi32(0xC0000)), _mm512_slli_epi32(index, 1));
    out = interpolate16(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), g.mask, b, dram, 1), g.pos);
    return true;
  }
};

// 16-bit data at less than 2.0 samples a step (one load, 32 words) or 4.13
// (two loads, 64 words): a group's samples and the next ones lie within the
// loaded words from its lowest index, unless those pass the bank's end. Each
// lane's permute control takes its offset in its low half and the next one
// in its high half; the permute reads only the low 5 (6) bits of each.
template <int Loads>
struct NearWords16 {
  using Plain = Words;
  static constexpr std::uint32_t kLoadWords = 32 * Loads;
  static constexpr std::uint32_t kBelowStep = Loads == 1 ? 1025 : 2117;
  static_assert(0x1FF + 15 * (kBelowStep - 1) < (kLoadWords - 1) << kFractionBits);
  ZV_AVX512 static bool samples(const std::uint8_t* dram, const Group& g, __m512i& out) {
    const std::uint32_t low = lowestAddress(g);
    if ((low & 0x1FFFF) > 0x20000 - kLoadWords) return WideWords16::samples(dram, g, out);
    const __m512i offset = _mm512_sub_epi32(g.pos, _mm512_set1_epi32(static_cast<int>(low << kFractionBits)));
    const __m512i pick = _mm512_set1_epi64(0x3829382918091809);  // bits 9-16 of each lane into bytes 0 and 2
    const __m512i control =
        _mm512_add_epi32(_mm512_multishift_epi64_epi8(pick, offset), _mm512_set1_epi32(0x00010000));
    const std::uint8_t* from = dram + ((low & 0xC0000) | ((low & 0x1FFFF) << 1));
    const __m512i words = _mm512_loadu_si512(from);
    const __m512i pairs = Loads == 1 ? _mm512_permutexvar_epi16(control, words)
                                     : _mm512_permutex2var_epi16(words, control, _mm512_loadu_si512(from + 64));
    out = interpolate16(pairs, g.pos);
    return true;
  }
};

template <bool Whole>
ZV_AVX512 inline void addScaled16(__m512i sample, __m512i gainLeft, __m512i gainRight, __mmask16 mask,
                                  std::int32_t* left, std::int32_t* right) {
  const __m512i toLeft = _mm512_srai_epi32(_mm512_mullo_epi32(sample, gainLeft), kUnityShift);
  const __m512i toRight = _mm512_srai_epi32(_mm512_mullo_epi32(sample, gainRight), kUnityShift);
  if constexpr (Whole) {
    _mm512_storeu_si512(left, _mm512_add_epi32(_mm512_loadu_si512(left), toLeft));
    _mm512_storeu_si512(right, _mm512_add_epi32(_mm512_loadu_si512(right), toRight));
  } else {
    _mm512_mask_storeu_epi32(left, mask, _mm512_add_epi32(_mm512_maskz_loadu_epi32(mask, left), toLeft));
    _mm512_mask_storeu_epi32(right, mask, _mm512_add_epi32(_mm512_maskz_loadu_epi32(mask, right), toRight));
  }
}

template <class Wide>
ZV_AVX512 void mixMoving16(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, std::int32_t gainLeft,
                           std::int32_t gainRight, std::int64_t count, std::int32_t* left, std::int32_t* right) {
  using Plain = typename Wide::Plain;
  Group g{lanes16(pos, delta), pos, delta, 15, 0xFFFF};
  const __m512i group = _mm512_set1_epi32(static_cast<int>(delta * 16));
  const __m512i wideLeft = _mm512_set1_epi32(gainLeft);
  const __m512i wideRight = _mm512_set1_epi32(gainRight);
  std::int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m512i sample;
    if (Wide::samples(dram, g, sample)) {
      addScaled16<true>(sample, wideLeft, wideRight, g.mask, left + i, right + i);
    } else {
      mixMoving<Plain>(dram, g.first, delta, gainLeft, gainRight, 16, left + i, right + i);
    }
    g.pos = _mm512_add_epi32(g.pos, group);
    g.first += delta * 16;
  }
  if (i == count) return;
  const auto rest = static_cast<std::uint32_t>(count - i);
  g.last = rest - 1;
  g.mask = static_cast<__mmask16>((1u << rest) - 1);
  __m512i sample;
  if (Wide::samples(dram, g, sample)) {
    addScaled16<false>(sample, wideLeft, wideRight, g.mask, left + i, right + i);
  } else {
    mixMoving<Plain>(dram, g.first, delta, gainLeft, gainRight, rest, left + i, right + i);
  }
}

// Each lane's volume's gain as volumeGains() holds it, worked out in place
// of a gather (which costs more than all of this): (256 + m) x 2^(e + 1) /
// 511 to the nearest, never halfway as 511 is odd, so that the quotient's
// remainder lies within 255 of 0; and 0 for volume 0. The float quotient is
// within one of the nearest (its error is below 0.02), and the remainder
// puts it right.
ZV_AVX512 inline __m512i volumeGains16(__m512i volumes) {
  const __m512i v = _mm512_and_si512(volumes, _mm512_set1_epi32(kMaxVolume));
  const __m512i mantissa = _mm512_or_si512(_mm512_and_si512(v, _mm512_set1_epi32(0xFF)), _mm512_set1_epi32(0x100));
  const __m512i exponent = _mm512_add_epi32(_mm512_srli_epi32(v, 8), _mm512_set1_epi32(1));
  const __m512i level = _mm512_sllv_epi32(mantissa, exponent);
  const __m512 quotient = _mm512_mul_ps(_mm512_cvtepi32_ps(level), _mm512_set1_ps(1.0f / 511));
  __m512i gain = _mm512_cvt_roundps_epi32(quotient, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512i remainder = _mm512_sub_epi32(level, _mm512_sub_epi32(_mm512_slli_epi32(gain, 9), gain));
  const __m512i one = _mm512_set1_epi32(1);
  gain = _mm512_mask_add_epi32(gain, _mm512_cmpgt_epi32_mask(remainder, _mm512_set1_epi32(255)), gain, one);
  gain = _mm512_mask_sub_epi32(gain, _mm512_cmplt_epi32_mask(remainder, _mm512_set1_epi32(-255)), gain, one);
  return _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(v, v), gain);
}

ZV_AVX512 inline __m512i sideGains16(__m512i gain, std::int32_t pan) {
  if (pan == 1 << kUnityShift) return gain;
  return _mm512_srli_epi32(_mm512_mullo_epi32(gain, _mm512_set1_epi32(pan)), kUnityShift);
}

template <class Wide>
ZV_AVX512 void mixRamping16(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, int volume,
                            int volumeDelta, PanGain pan, std::int64_t count, std::int32_t* left,
                            std::int32_t* right) {
  using Plain = typename Wide::Plain;
  Group g{lanes16(pos, delta), pos, delta, 15, 0xFFFF};
  __m512i volumes = lanes16(static_cast<std::uint32_t>(volume), static_cast<std::uint32_t>(volumeDelta));
  const __m512i group = _mm512_set1_epi32(static_cast<int>(delta * 16));
  const __m512i volumeGroup = _mm512_set1_epi32(volumeDelta * 16);
  std::int64_t i = 0;
  for (;; i += 16) {
    const bool whole = i + 16 <= count;
    if (!whole) {
      if (i == count) return;
      g.last = static_cast<std::uint32_t>(count - i) - 1;
      g.mask = static_cast<__mmask16>((1u << (g.last + 1)) - 1);
    }
    __m512i sample;
    if (Wide::samples(dram, g, sample)) {
      const __m512i gain = volumeGains16(volumes);
      const __m512i gainLeft = sideGains16(gain, pan.left);
      const __m512i gainRight = sideGains16(gain, pan.right);
      if (whole) {
        addScaled16<true>(sample, gainLeft, gainRight, g.mask, left + i, right + i);
      } else {
        addScaled16<false>(sample, gainLeft, gainRight, g.mask, left + i, right + i);
      }
    } else {
      mixRamping<Plain>(dram, g.first, delta, volume + static_cast<int>(i) * volumeDelta, volumeDelta, pan,
                        g.last + 1, left + i, right + i);
    }
    if (!whole) return;
    g.pos = _mm512_add_epi32(g.pos, group);
    g.first += delta * 16;
    volumes = _mm512_add_epi32(volumes, volumeGroup);
  }
}

// The step picks the fetch: one load, two, or a gather.
inline std::uint32_t stepSize(std::uint32_t delta) { return std::min(delta, 0u - delta); }

ZV_AVX512 void mixMoving8Bit16(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta,
                               std::int32_t gainLeft, std::int32_t gainRight, std::int64_t count, std::int32_t* left,
                               std::int32_t* right) {
  (stepSize(delta) < NearBytes16::kBelowStep ? mixMoving16<NearBytes16>
                                             : mixMoving16<WideBytes16>)(dram, pos, delta, gainLeft, gainRight,
                                                                         count, left, right);
}

ZV_AVX512 void mixMoving16Bit16(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta,
                                std::int32_t gainLeft, std::int32_t gainRight, std::int64_t count,
                                std::int32_t* left, std::int32_t* right) {
  const std::uint32_t step = stepSize(delta);
  (step < NearWords16<1>::kBelowStep   ? mixMoving16<NearWords16<1>>
   : step < NearWords16<2>::kBelowStep ? mixMoving16<NearWords16<2>>
                                       : mixMoving16<WideWords16>)(dram, pos, delta, gainLeft, gainRight, count,
                                                                   left, right);
}

ZV_AVX512 void mixRamping8Bit16(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, int volume,
                                int volumeDelta, PanGain pan, std::int64_t count, std::int32_t* left,
                                std::int32_t* right) {
  (stepSize(delta) < NearBytes16::kBelowStep ? mixRamping16<NearBytes16>
                                             : mixRamping16<WideBytes16>)(dram, pos, delta, volume, volumeDelta, pan,
                                                                          count, left, right);
}

ZV_AVX512 void mixRamping16Bit16(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, int volume,
                                 int volumeDelta, PanGain pan, std::int64_t count, std::int32_t* left,
                                 std::int32_t* right) {
  const std::uint32_t step = stepSize(delta);
  (step < NearWords16<1>::kBelowStep   ? mixRamping16<NearWords16<1>>
   : step < NearWords16<2>::kBelowStep ? mixRamping16<NearWords16<2>>
                                       : mixRamping16<WideWords16>)(dram, pos, delta, volume, volumeDelta, pan,
                                                                    count, left, right);
}

constexpr Loops kAvx512Loops{&mixMoving8Bit16, &mixMoving16Bit16, &mixRamping8Bit16, &mixRamping16Bit16};
#endif

// The loops asked for where the CPU has them, else the widest below it has.
const Loops& loopsFor(MixLoops which) {
#if ZV_GF1_WIDE_LOOPS
  if (which == MixLoops::Avx512 && avx512Available()) return kAvx512Loops;
  if (which != MixLoops::Plain && avx2Available()) return kAvx2Loops;
#else
  (void)which;
#endif
  return kPlainLoops;
}

}  // namespace

bool avx2Available() { return ZV_GF1_WIDE_LOOPS && cpuHasAvx2(); }
bool avx512Available() { return ZV_GF1_WIDE_LOOPS && cpuHasAvx512Vbmi(); }

bool mixLoopsAvailable(MixLoops loops) {
  switch (loops) {
    case MixLoops::Plain: return true;
    case MixLoops::Avx2: return avx2Available();
    case MixLoops::Avx512: return avx512Available();
  }
  return false;
}

MixLoops hostMixLoops() {
  static const MixLoops fastest = avx512Available() ? MixLoops::Avx512
                                  : avx2Available() ? MixLoops::Avx2
                                                    : MixLoops::Plain;
  return fastest;
}

std::int32_t sampleAt(std::span<const std::uint8_t> dram, const Gf1Voice& v) {
  const auto fixed = static_cast<std::uint32_t>(v.current & kAddressMask);
  return (v.control & kWide) ? interpolated<Words>(dram.data(), fixed) : interpolated<Bytes>(dram.data(), fixed);
}

namespace {

// The run's samples from at on. A stopped voice still sounds the sample it
// holds at its current volume.
void mixRun(std::span<const std::uint8_t> dram, const Gf1Voice& v, std::int64_t at, std::int64_t count,
            const MixTarget& target, const Loops& loops) {
  const std::int32_t gain = volumeGains()[(v.volume >> 4) & kMaxVolume];
  if (gain == 0 || count <= 0) return;
  const PanGain pan = panGains()[v.pan & 0x0F];
  const std::int32_t gainLeft = sideGain(gain, pan.left);
  const std::int32_t gainRight = sideGain(gain, pan.right);
  const std::int64_t step = (v.control & kStopped) ? 0 : addressStep(v);
  if (step == 0) {
    const std::int32_t sample = sampleAt(dram, v);
    const std::int32_t l = scaled(sample, gainLeft);
    const std::int32_t r = scaled(sample, gainRight);
    target.heldLeft[at] += l;
    target.heldLeft[at + count] -= l;
    target.heldRight[at] += r;
    target.heldRight[at + count] -= r;
    return;
  }
  const auto delta = static_cast<std::uint32_t>((v.control & kBackwards) ? -step : step);
  const auto pos = static_cast<std::uint32_t>(v.current & kAddressMask);
  std::int32_t* left = target.left + at;
  std::int32_t* right = target.right + at;
  const Loops::Moving moving = (v.control & kWide) ? loops.moving16 : loops.moving8;
  moving(dram.data(), pos, delta, gainLeft, gainRight, count, left, right);
}

// A run of a voice whose ramp steps after every sample and meets no bound
// before the run's last sample.
void mixRampRun(std::span<const std::uint8_t> dram, const Gf1Voice& v, std::int64_t at, std::int64_t count,
                const MixTarget& target, const Loops& loops) {
  const PanGain pan = panGains()[v.pan & 0x0F];
  const std::int64_t step = (v.control & kStopped) ? 0 : addressStep(v);
  const auto delta = static_cast<std::uint32_t>((v.control & kBackwards) ? -step : step);
  const auto pos = static_cast<std::uint32_t>(v.current & kAddressMask);
  const int rampStep = v.rampRate & 0x3F;
  const int volumeDelta = (v.volumeControl & kBackwards) ? -rampStep : rampStep;
  const int volume = v.volume >> 4;
  std::int32_t* left = target.left + at;
  std::int32_t* right = target.right + at;
  const Loops::Ramping ramping = (v.control & kWide) ? loops.ramping16 : loops.ramping8;
  ramping(dram.data(), pos, delta, volume, volumeDelta, pan, count, left, right);
}

bool rampsEverySample(const Gf1Voice& v) { return !v.rampStopped() && rampInterval(v) == 1; }

}  // namespace

// Runs end where the address meets a bound or the ramp steps: over the run's
// samples the volume holds and the address moves by whole steps, and its last
// sample takes the step that may turn, loop or stop the voice. A ramp that
// steps after every sample ends its run only where it may meet its bound:
// until then its volume moves by whole steps too.
VoiceIrqs mixVoice(std::span<const std::uint8_t> dram, Gf1Voice& voice, std::int64_t frames, bool audible,
                   const MixTarget& target, MixLoops which) {
  // A voice at rest (stopped, and its ramp too) takes no step: unheard, it
  // changes nothing.
  if (!audible && voice.stopped() && voice.rampStopped()) return {};
  const Loops& loops = audible ? loopsFor(which) : kPlainLoops;
  // A copy the mix buffers cannot alias: it stays in registers.
  Gf1Voice v = voice;
  VoiceIrqs irqs;
  std::int64_t toBound = samplesToAddressBound(v);
  std::int64_t done = 0;
  while (done < frames) {
    const bool ramping = rampsEverySample(v);
    const std::int64_t run =
        std::min({frames - done, toBound, ramping ? samplesToRampBound(v) : samplesToRampStep(v)});
    if (audible) (ramping ? mixRampRun : mixRun)(dram, v, done, run, target, loops);
    if (!v.stopped() && run > 1) {
      const std::int64_t moved = (run - 1) * addressStep(v);
      const std::int64_t pos = v.current & kAddressMask;
      v.current = static_cast<std::uint32_t>(((v.control & kBackwards) ? pos - moved : pos + moved) & kAddressMask);
    }
    if (ramping) {
      // Every step but the last lands between the bounds: no turn, no clamp.
      const std::int64_t moved = (run - 1) * (v.rampRate & 0x3F);
      const std::int64_t volume = v.volume >> 4;
      v.volume = static_cast<std::uint16_t>(((v.volumeControl & kBackwards) ? volume - moved : volume + moved) << 4);
      v.rampClock = 0;
    } else if (!v.rampStopped()) {
      v.rampClock = static_cast<std::uint16_t>(v.rampClock + run - 1);
    }
    const bool atEnd = stepAddress(v);
    if (atEnd && (v.control & kIrqAtEnd)) irqs.wave = true;
    if (stepRamp(v) && (v.volumeControl & kIrqAtEnd)) irqs.ramp = true;
    toBound = atEnd ? samplesToAddressBound(v) : (toBound == kNever ? kNever : toBound - run);
    done += run;
  }
  // Only these move. Copied back one by one, they are read from where the
  // steps last stored them; a copy of the whole would read them in wider
  // pieces than they were stored in, which stalls.
  voice.control = v.control;
  voice.current = v.current;
  voice.volume = v.volume;
  voice.volumeControl = v.volumeControl;
  voice.rampClock = v.rampClock;
  return irqs;
}

}  // namespace zv::gf1
