#include "platform/host/resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "platform/cpu_features.h"
#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"

namespace zv::host {

// --- CardStream

CardStream::CardStream(Gf1& card) : card_(card) {
  Gf1Synth& synth = card_.synth();
  synth.drain(drained_);
  drained_.clear();
  startTime_ = lastTime_ = synth.nextFrameTime();
  lastRendered_ = synth.framesRendered();
  lastDropped_ = synth.framesDropped();
  startVoices_ = lastVoices_ = card_.activeVoices();
}

std::int64_t CardStream::startRateMilliHz() const { return Gf1::kMasterRate * 1000 / startVoices_; }

void CardStream::take(std::vector<std::int16_t>& frames, std::vector<CardRun>& runs) {
  Gf1Synth& synth = card_.synth();
  drained_.clear();
  synth.drain(drained_);
  takeAt(mark(), synth.framesDropped(), frames, runs);
}

CardStream::Mark CardStream::mark() const {
  const Gf1Synth& synth = card_.synth();
  return {synth.nextFrameTime(), synth.framesRendered(), card_.activeVoices()};
}

void CardStream::takeMixed(const Mark& mark, std::vector<std::int16_t>& frames, std::vector<CardRun>& runs) {
  drained_.clear();
  const std::int64_t dropped = card_.synth().drainMixed(drained_);
  takeAt(mark, dropped, frames, runs);
}

void CardStream::takeAt(const Mark& mark, std::int64_t dropped, std::vector<std::int16_t>& frames,
                        std::vector<CardRun>& runs) {
  const Nanos time = mark.time;
  const std::int64_t rendered = mark.rendered - lastRendered_;
  const std::int64_t lost = dropped - lastDropped_;
  const int voices = mark.voices;

  // The ring drops its oldest frames: they stand at the front, as silence.
  if (lost == 0) {
    frames.swap(drained_);  // the frames as drained; drained_ keeps the old buffer for the next take
  } else {
    frames.assign(static_cast<std::size_t>(2 * lost), 0);
    frames.insert(frames.end(), drained_.begin(), drained_.end());
  }
  const auto total = static_cast<std::int64_t>(frames.size() / 2);

  runs.clear();
  std::int64_t before = 0;  // frames at the old rate
  if (voices != lastVoices_) {
    // before x v0 + after x v1 frame periods of 1 / 617,400 s fill the time
    // from the last take to now: solve for before.
    const long double periods = static_cast<long double>(time - lastTime_) * Gf1::kMasterRate / kNanosPerSecond;
    const long double solved = (static_cast<long double>(rendered) * voices - periods) / (voices - lastVoices_);
    before = std::clamp<std::int64_t>(std::llround(solved), 0, total);
  }
  if (before > 0) runs.push_back({Gf1::kMasterRate * 1000 / lastVoices_, static_cast<std::size_t>(before)});
  if (total > before) runs.push_back({Gf1::kMasterRate * 1000 / voices, static_cast<std::size_t>(total - before)});

  lastTime_ = time;
  lastRendered_ += rendered;
  lastDropped_ += lost;
  lastVoices_ = voices;
}

// --- Resampler

// Taps per output frame: the window spans this many input frames around the
// output frame's time.
constexpr int kTaps = 32;
constexpr int kTapShift = 15;  // each tap set sums to 1 << 15
// A card rate makes at most 2560 tap sets (48 kHz out of 32 voices). Any
// other rate is followed in 1/2^32 frames and takes the nearest of this many.
constexpr std::int64_t kMaxPhases = 4096;
constexpr int kFinePhaseShift = 20;  // 2^32 / kMaxPhases
constexpr std::int64_t kFineUnit = std::int64_t{1} << 32;
// Output over input rate at most, either way.
constexpr std::int64_t kMaxRatio = 256;

struct Resampler::Filter {
  std::vector<std::int16_t> taps;  // tap sets of kTaps, one for each 1/phases of a frame
  // Where the set of each fraction stands in taps: in the order the output
  // frames take them, so that a run of frames reads its sets one after
  // another rather than all over the table.
  std::vector<std::uint32_t> rowOf;
};

namespace {

// The series of the Kaiser window's Bessel function I0, sum of ((x/2)^k / k!)^2:
// its arguments here are at most kBeta = 7, where the terms from the 21st
// on add nothing to a double sum (below half a unit in its last place:
// (3.5^21 / 21!)^2 < 2^-53, and the sum is at least 1).
constexpr int kBesselTerms = 21;

double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < kBesselTerms; ++k) {
    term *= x / (2 * k);
    sum += term * term;
  }
  return sum;
}

// Windowed sinc taps. Upward the band stops at nine tenths of the input's
// Nyquist frequency (the images of the card's band lie 76 dB down), downward
// at as much of the output's: cutoff is in cycles per input frame.
std::shared_ptr<Resampler::Filter> buildFilter(int phases, double cutoff) {
  auto f = std::make_shared<Resampler::Filter>();
  f->taps.resize(static_cast<std::size_t>(phases) * kTaps);
  constexpr double kBeta = 7.0;  // Kaiser window
  const double norm = besselI0(kBeta);
  std::array<double, kTaps> c{};
  // The window of a set's taps: besselI0 for all of them at once, term by
  // term, the very operations of the single series in each lane.
  std::array<double, kTaps> argument{};
  std::array<double, kTaps> term{};
  std::array<double, kTaps> window{};
  for (int p = 0; p < phases; ++p) {
    for (int j = 0; j < kTaps; ++j) {
      const double x = (j - kTaps / 2 + 1) - static_cast<double>(p) / phases;
      const double r = x / (kTaps / 2);
      argument[j] = kBeta * std::sqrt(std::max(0.0, 1 - r * r));
      term[j] = 1;
      window[j] = 1;
    }
    for (int k = 1; k < kBesselTerms; ++k) {
      for (int j = 0; j < kTaps; ++j) {
        term[j] *= argument[j] / (2 * k);
        window[j] += term[j] * term[j];
      }
    }
    double sum = 0;
    for (int j = 0; j < kTaps; ++j) {
      // Tap j's input frame lies this far from the output frame's time.
      const double x = (j - kTaps / 2 + 1) - static_cast<double>(p) / phases;
      const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
      c[j] = sinc * window[j] / norm;
      sum += c[j];
    }
    // Each set sums to unity exactly: a steady level comes out unchanged.
    std::int16_t* taps = &f->taps[static_cast<std::size_t>(p) * kTaps];
    int total = 0;
    int biggest = 0;
    for (int j = 0; j < kTaps; ++j) {
      taps[j] = static_cast<std::int16_t>(std::lround(c[j] / sum * (1 << kTapShift)));
      total += taps[j];
      if (std::abs(taps[j]) > std::abs(taps[biggest])) biggest = j;
    }
    taps[biggest] = static_cast<std::int16_t>(taps[biggest] + (1 << kTapShift) - total);
  }
  return f;
}

// The sets reordered as the output frames visit them. Where each fraction
// has a set of its own (phases = unit), the frames step through the
// fractions by step mod unit: the sets are laid out along those cycles.
// Otherwise (a fraction's top bits choose its set) they stay in order.
std::shared_ptr<const Resampler::Filter> inVisitOrder(std::shared_ptr<Resampler::Filter> f, std::int64_t unit,
                                                      std::int64_t step) {
  const auto phases = static_cast<std::int64_t>(f->taps.size() / kTaps);
  f->rowOf.resize(static_cast<std::size_t>(phases));
  if (phases != unit) {
    for (std::int64_t p = 0; p < phases; ++p) f->rowOf[static_cast<std::size_t>(p)] = static_cast<std::uint32_t>(p);
    return f;
  }
  const std::int64_t stride = step % unit;
  std::vector<bool> placed(static_cast<std::size_t>(phases), false);
  std::vector<std::int16_t> taps(f->taps.size());
  std::uint32_t row = 0;
  for (std::int64_t first = 0; first < phases; ++first) {
    for (std::int64_t p = first; !placed[static_cast<std::size_t>(p)]; p = (p + stride) % unit) {
      placed[static_cast<std::size_t>(p)] = true;
      f->rowOf[static_cast<std::size_t>(p)] = row;
      std::copy_n(f->taps.begin() + static_cast<std::ptrdiff_t>(p * kTaps), kTaps,
                  taps.begin() + static_cast<std::ptrdiff_t>(row) * kTaps);
      ++row;
    }
  }
  f->taps = std::move(taps);
  return f;
}

// Filters are kept once made: a render meets the same few voice counts again
// and again.
std::shared_ptr<const Resampler::Filter> filterFor(int phases, std::int64_t unit, std::int64_t step) {
  static std::mutex mutex;
  static std::map<std::tuple<int, std::int64_t, std::int64_t>, std::shared_ptr<const Resampler::Filter>> made;
  std::lock_guard lock(mutex);
  auto& f = made[{phases, unit, step}];
  if (!f) f = inVisitOrder(buildFilter(phases, 0.45 * std::min(1.0, static_cast<double>(unit) / static_cast<double>(step))),
                           unit, step);
  return f;
}

std::int16_t roundOut(std::int32_t sum) {
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>((sum + (1 << (kTapShift - 1))) >> kTapShift, INT16_MIN, INT16_MAX));
}

// The sums of count output frames. A tap set's magnitudes sum to well under
// 2 x (1 << 15), so a window of 16-bit frames sums within 32 bits, and in any
// order: the wide-vector loops give the same frames.
using FilterFrames = void (*)(const std::int16_t* taps, const std::uint32_t* rows, int phaseShift, std::int64_t unit, std::int64_t step,
                            const std::int16_t* left, const std::int16_t* right, std::size_t& window,
                            std::int64_t& fraction, std::int64_t count, std::int16_t* out);

void filterFramesPlain(const std::int16_t* taps, const std::uint32_t* rows, int phaseShift, std::int64_t unit, std::int64_t step,
                       const std::int16_t* left, const std::int16_t* right, std::size_t& window,
                       std::int64_t& fraction, std::int64_t count, std::int16_t* out) {
  const auto wholeStep = static_cast<std::size_t>(step / unit);
  const std::int64_t partStep = step % unit;
  std::size_t w = window;
  std::int64_t f = fraction;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int16_t* t = taps + std::size_t{rows[f >> phaseShift]} * kTaps;
    const std::int16_t* l = left + w;
    const std::int16_t* r = right + w;
    std::int32_t sumLeft = 0;
    std::int32_t sumRight = 0;
    for (int j = 0; j < kTaps; ++j) {
      sumLeft += t[j] * l[j];
      sumRight += t[j] * r[j];
    }
    *out++ = roundOut(sumLeft);
    *out++ = roundOut(sumRight);
    w += wholeStep;
    f += partStep;
    if (f >= unit) {
      f -= unit;
      ++w;
    }
  }
  window = w;
  fraction = f;
}

// x86-64 builds carry AVX2 and AVX-512 loops beside the plain one and take
// the widest the CPU has; the build itself stays plain x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_RESAMPLER_WIDE_LOOPS 1

// Where the output frames' windows and tap sets stand, one frame after the
// other. Where each fraction has a set of its own (kEachFraction, a shift of
// 0), the sets lie along one cycle in the order the frames take them
// (inVisitOrder: the step and the unit have no common factor), each frame's
// right after the last one's; otherwise a fraction's top bits choose its set.
template <bool kEachFraction>
class FrameSteps {
 public:
  FrameSteps(const std::int16_t* taps, const std::uint32_t* rows, int phaseShift, std::int64_t unit, std::int64_t step,
             std::size_t window, std::int64_t fraction)
      : taps_(taps), rows_(rows), phaseShift_(phaseShift), unit_(unit), wholeStep_(static_cast<std::size_t>(step / unit)),
        partStep_(step % unit), window_(window), fraction_(fraction), set_(setOf(fraction)),
        end_(taps + static_cast<std::size_t>(unit) * kTaps) {}

  const std::int16_t* taps() const { return set_; }
  std::size_t window() const { return window_; }
  std::int64_t fraction() const { return fraction_; }

  // Without a branch: at 2560 tap sets the carries follow no short pattern
  // for the branch predictor to learn.
  void next() {
    fraction_ += partStep_;
    const bool carry = fraction_ >= unit_;
    fraction_ -= carry ? unit_ : 0;
    window_ += wholeStep_ + std::size_t{carry};
    if constexpr (kEachFraction) {
      set_ += kTaps;
      set_ = set_ == end_ ? taps_ : set_;
    } else {
      set_ = setOf(fraction_);
    }
  }

 private:
  const std::int16_t* setOf(std::int64_t fraction) const {
    return taps_ + std::size_t{rows_[fraction >> phaseShift_]} * kTaps;
  }

  const std::int16_t* taps_;
  const std::uint32_t* rows_;
  int phaseShift_;
  std::int64_t unit_;
  std::size_t wholeStep_;
  std::int64_t partStep_;
  std::size_t window_;
  std::int64_t fraction_;
  const std::int16_t* set_;
  const std::int16_t* end_;  // past the last set where each fraction has one
};

// AVX2: each side's 32 products are summed as 16-bit pairs (one multiply-add
// per 16 taps), then two frames' sides at once across the lanes, and rounded
// and saturated together.
__attribute__((target("avx2"))) inline __m256i load(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The eight lanes of left and right sums of one frame, as its taps t give them.
__attribute__((target("avx2"))) inline void frameSums(const std::int16_t* t, const std::int16_t* l,
                                                      const std::int16_t* r, __m256i& left, __m256i& right) {
  const __m256i t0 = load(t);
  const __m256i t1 = load(t + 16);
  left = _mm256_add_epi32(_mm256_madd_epi16(load(l), t0), _mm256_madd_epi16(load(l + 16), t1));
  right = _mm256_add_epi32(_mm256_madd_epi16(load(r), t0), _mm256_madd_epi16(load(r + 16), t1));
}

template <bool kEachFraction>
__attribute__((target("avx2"))) void filterFramesAvx2(const std::int16_t* taps, const std::uint32_t* rows,
                                                       int phaseShift, std::int64_t unit,
                                                       std::int64_t step, const std::int16_t* left,
                                                       const std::int16_t* right, std::size_t& window,
                                                       std::int64_t& fraction, std::int64_t count, std::int16_t* out) {
  static_assert(kTaps == 32);
  FrameSteps<kEachFraction> at(taps, rows, phaseShift, unit, step, window, fraction);
  const __m128i half = _mm_set1_epi32(1 << (kTapShift - 1));
  std::int64_t k = 0;
  for (; k + 2 <= count; k += 2) {
    __m256i l0, r0, l1, r1;
    frameSums(at.taps(), left + at.window(), right + at.window(), l0, r0);
    at.next();
    frameSums(at.taps(), left + at.window(), right + at.window(), l1, r1);
    at.next();
    // Lane pairs summed down to: left 0, right 0, left 1, right 1.
    const __m256i pairs = _mm256_hadd_epi32(_mm256_hadd_epi32(l0, r0), _mm256_hadd_epi32(l1, r1));
    __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    // As roundOut: rounded, shifted down, saturated to 16 bits.
    sums = _mm_srai_epi32(_mm_add_epi32(sums, half), kTapShift);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(sums, sums));
    out += 4;
  }
  for (; k < count; ++k) {
    __m256i l0, r0;
    frameSums(at.taps(), left + at.window(), right + at.window(), l0, r0);
    at.next();
    const __m256i pairs = _mm256_hadd_epi32(_mm256_hadd_epi32(l0, r0), _mm256_setzero_si256());
    const __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    *out++ = roundOut(_mm_cvtsi128_si32(sums));
    *out++ = roundOut(_mm_extract_epi32(sums, 1));
  }
  window = at.window();
  fraction = at.fraction();
}

// AVX-512: a frame's 32 taps fill one register, so one multiply-add gives a
// side's 16 pair sums. Eight frames' 16 sides are summed down together, each
// step halving the lanes a side spans and putting two sides' halves in one
// register, until one register holds the 16 sums in output order (left 0,
// right 0, left 1, ...): rounded, saturated and stored at once.
#define ZV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// GCC's AVX-512 intrinsics start many results from a deliberately undefined
// register, and GCC 12 then warns of it where they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// a and b spread over 16 lanes each: their sums over lanes 0+1 and 2+3 of each
// quarter, as a0, b0, a1, b1 there.
ZV_AVX512 inline __m512i sumPairs(__m512i a, __m512i b) {
  return _mm512_add_epi32(_mm512_unpacklo_epi32(a, b), _mm512_unpackhi_epi32(a, b));
}
// Two such registers, of sides a, b and c, d: the sum of each quarter, as
// a, b, c, d there.
ZV_AVX512 inline __m512i sumQuarters(__m512i ab, __m512i cd) {
  return _mm512_add_epi32(_mm512_unpacklo_epi64(ab, cd), _mm512_unpackhi_epi64(ab, cd));
}
// Two registers of four sides spread over the four quarters: quarters 0+1
// and 2+3 of the first, then of the second.
ZV_AVX512 inline __m512i sumHalves(__m512i x, __m512i y) {
  return _mm512_add_epi32(_mm512_shuffle_i32x4(x, y, _MM_SHUFFLE(2, 0, 2, 0)),
                          _mm512_shuffle_i32x4(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
}

constexpr int kGroup = 8;  // frames summed down together

// The 16 sums of a group of frames (the sides of frames past its end held
// at 0), rounded, shifted down and saturated as roundOut does.
ZV_AVX512 inline __m256i groupFrames(const __m512i (&l)[kGroup], const __m512i (&r)[kGroup]) {
  const __m512i q01 = sumQuarters(sumPairs(l[0], r[0]), sumPairs(l[1], r[1]));
  const __m512i q23 = sumQuarters(sumPairs(l[2], r[2]), sumPairs(l[3], r[3]));
  const __m512i q45 = sumQuarters(sumPairs(l[4], r[4]), sumPairs(l[5], r[5]));
  const __m512i q67 = sumQuarters(sumPairs(l[6], r[6]), sumPairs(l[7], r[7]));
  const __m512i sums = sumHalves(sumHalves(q01, q23), sumHalves(q45, q67));
  const __m512i rounded = _mm512_srai_epi32(_mm512_add_epi32(sums, _mm512_set1_epi32(1 << (kTapShift - 1))), kTapShift);
  return _mm512_cvtsepi32_epi16(rounded);
}

template <class Steps>
ZV_AVX512 inline void frameSums512(const Steps& at, const std::int16_t* left, const std::int16_t* right,
                                   __m512i& l, __m512i& r) {
  const __m512i t = _mm512_loadu_si512(at.taps());
  l = _mm512_madd_epi16(_mm512_loadu_si512(left + at.window()), t);
  r = _mm512_madd_epi16(_mm512_loadu_si512(right + at.window()), t);
}

template <bool kEachFraction>
ZV_AVX512 void filterFramesAvx512(const std::int16_t* taps, const std::uint32_t* rows, int phaseShift,
                                  std::int64_t unit, std::int64_t step, const std::int16_t* left,
                                  const std::int16_t* right, std::size_t& window, std::int64_t& fraction,
                                  std::int64_t count, std::int16_t* out) {
  static_assert(kTaps == 32);
  FrameSteps<kEachFraction> at(taps, rows, phaseShift, unit, step, window, fraction);
  __m512i l[kGroup];
  __m512i r[kGroup];
  std::int64_t k = 0;
  for (; k + kGroup <= count; k += kGroup) {
    for (int i = 0; i < kGroup; ++i) {
      frameSums512(at, left, right, l[i], r[i]);
      at.next();
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), groupFrames(l, r));
    out += 2 * kGroup;
  }
  if (k < count) {
    const auto rest = static_cast<int>(count - k);
    for (int i = 0; i < kGroup; ++i) {
      if (i < rest) {
        frameSums512(at, left, right, l[i], r[i]);
        at.next();
      } else {
        l[i] = r[i] = _mm512_setzero_si512();
      }
    }
    _mm256_mask_storeu_epi16(out, static_cast<__mmask16>((1u << (2 * rest)) - 1), groupFrames(l, r));
  }
  window = at.window();
  fraction = at.fraction();
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef ZV_AVX512

#else
#define ZV_RESAMPLER_WIDE_LOOPS 0
#endif

bool cpuHas(FilterLoop loop) {
  switch (loop) {
    case FilterLoop::Plain: return true;
    case FilterLoop::Avx2: return ZV_RESAMPLER_WIDE_LOOPS && cpuHasAvx2();
    case FilterLoop::Avx512: return ZV_RESAMPLER_WIDE_LOOPS && cpuHasAvx512();
  }
  return false;
}

FilterFrames loopFor(FilterLoop loop, int phaseShift) {
#if ZV_RESAMPLER_WIDE_LOOPS
  if (cpuHas(loop)) {
    const bool eachFraction = phaseShift == 0;
    if (loop == FilterLoop::Avx512) return eachFraction ? &filterFramesAvx512<true> : &filterFramesAvx512<false>;
    if (loop == FilterLoop::Avx2) return eachFraction ? &filterFramesAvx2<true> : &filterFramesAvx2<false>;
  }
#else
  (void)loop;
  (void)phaseShift;
#endif
  return &filterFramesPlain;
}

void filterFrames(FilterLoop loop, const Resampler::Filter& filter, int phaseShift, std::int64_t unit,
                  std::int64_t step, const std::int16_t* left, const std::int16_t* right, std::size_t& window,
                  std::int64_t& fraction, std::int64_t count, std::int16_t* out) {
  loopFor(loop, phaseShift)(filter.taps.data(), filter.rowOf.data(), phaseShift, unit, step, left, right, window,
                            fraction, count, out);
}

}  // namespace

FilterLoop hostFilterLoop() {
  if (cpuHas(FilterLoop::Avx512)) return FilterLoop::Avx512;
  if (cpuHas(FilterLoop::Avx2)) return FilterLoop::Avx2;
  return FilterLoop::Plain;
}

Resampler::Resampler(int outputRate, FilterLoop loop) : outputRate_(outputRate), loop_(loop) {
  if (outputRate <= 0) throw std::invalid_argument("an output rate is a positive number of frames per second");
}

Resampler::~Resampler() = default;

// The output frames' times in units of 1/unit_ input frames: step_ apart.
// A card's rate is the master rate over the voice count, so output over
// input is a fraction L / M with L small: unit_ = L, step_ = M, one tap set
// per unit, exact. Any other rate steps in 1/2^32 frames.
void Resampler::open(std::int64_t inputMilliHz) {
  inputMilliHz_ = inputMilliHz;
  framesIn_ = framesOut_ = 0;
  filter_.reset();
  const std::int64_t outputMilliHz = std::int64_t{outputRate_} * 1000;
  if (inputMilliHz == outputMilliHz) return;
  // The card's rates lie within a factor of 3 of any output rate; far beyond
  // that the output would grow without bound (or the filter lose its sense).
  if (inputMilliHz / kMaxRatio > outputMilliHz || outputMilliHz / kMaxRatio > inputMilliHz) {
    inputMilliHz_ = 0;
    throw std::invalid_argument("the input rate is too far from the output rate");
  }
  std::int64_t l = outputMilliHz;
  std::int64_t m = inputMilliHz;
  const std::int64_t voices = (Gf1::kMasterRate * 1000 + inputMilliHz / 2) / inputMilliHz;
  if (voices > 0 && Gf1::kMasterRate * 1000 / voices == inputMilliHz) {
    l = outputMilliHz * voices;
    m = Gf1::kMasterRate * 1000;
  }
  const std::int64_t g = std::gcd(l, m);
  l /= g;
  m /= g;
  int phases = 0;
  if (l <= kMaxPhases) {
    unit_ = l;
    step_ = m;
    phaseShift_ = 0;
    phases = static_cast<int>(l);
  } else {
    unit_ = kFineUnit;
    step_ = std::llround(static_cast<long double>(inputMilliHz) / outputMilliHz * kFineUnit);
    phaseShift_ = kFinePhaseShift;
    phases = static_cast<int>(kMaxPhases);
  }
  filter_ = filterFor(phases, unit_, step_);
  // The first output frame stands at the first input frame: the taps before
  // it see silence.
  left_.assign(kTaps / 2 - 1, 0);
  right_.assign(kTaps / 2 - 1, 0);
  window_ = 0;
  fraction_ = 0;
}

void Resampler::produce(std::vector<std::int16_t>& out, std::int64_t limit) {
  // Frame k stands at window_ + (fraction_ + k x step_) / unit_, and its
  // window starts at the whole part of that: the frames whose window lies
  // within what is held.
  const std::int64_t room =
      (static_cast<std::int64_t>(left_.size()) - kTaps + 1 - static_cast<std::int64_t>(window_)) * unit_ - fraction_;
  const std::int64_t ready = room > 0 ? (room + step_ - 1) / step_ : 0;
  const std::int64_t count = std::min(ready, limit);
  if (count <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + 2 * static_cast<std::size_t>(count));
  filterFrames(loop_, *filter_, phaseShift_, unit_, step_, left_.data(), right_.data(), window_, fraction_,
               count, out.data() + at);
  framesOut_ += count;
  // What every later window has passed goes.
  const auto gone = static_cast<std::ptrdiff_t>(std::min(window_, left_.size()));
  left_.erase(left_.begin(), left_.begin() + gone);
  right_.erase(right_.begin(), right_.begin() + gone);
  window_ -= static_cast<std::size_t>(gone);
}

void Resampler::process(std::int64_t inputMilliHz, std::span<const std::int16_t> in,
                        std::vector<std::int16_t>& out) {
  if (inputMilliHz <= 0) throw std::invalid_argument("an input rate is positive");
  if (inputMilliHz != inputMilliHz_) {
    flush(out);
    open(inputMilliHz);
  }
  const std::size_t frames = in.size() / 2;
  if (!filter_) {
    out.insert(out.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    return;
  }
  const std::size_t held = left_.size();
  left_.resize(held + frames);
  right_.resize(held + frames);
  for (std::size_t i = 0; i < frames; ++i) {
    left_[held + i] = in[2 * i];
    right_[held + i] = in[2 * i + 1];
  }
  framesIn_ += static_cast<std::int64_t>(frames);
  produce(out, std::numeric_limits<std::int64_t>::max());
}

void Resampler::processRuns(std::span<const std::int16_t> frames, std::span<const CardRun> runs,
                            std::vector<std::int16_t>& out) {
  std::size_t at = 0;
  for (const CardRun& run : runs) {
    process(run.rateMilliHz, frames.subspan(2 * at, 2 * run.frames), out);
    at += run.frames;
  }
}

void Resampler::flush(std::vector<std::int16_t>& out) {
  if (filter_) {
    // The frames whose time falls within the input (k x step_ below
    // framesIn_ x unit_): their windows run into silence after it.
    const auto due = static_cast<std::int64_t>(
        std::ceil(static_cast<long double>(framesIn_) * static_cast<long double>(unit_) / static_cast<long double>(step_)));
    left_.resize(left_.size() + kTaps / 2, 0);
    right_.resize(right_.size() + kTaps / 2, 0);
    produce(out, due - framesOut_);
    filter_.reset();
  }
  left_.clear();
  right_.clear();
  inputMilliHz_ = 0;
  framesIn_ = framesOut_ = 0;
}

}  // namespace zv::host
