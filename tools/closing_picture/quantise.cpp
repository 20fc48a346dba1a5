/*
 * Reduces a float picture to 256 palette entries of 6-bit components by pixel-weighted median cut.
 * quantise rounds each cell to an 18-bit key, counts the keys and passes the distinct colours
 * other than black and white to medianCut, which returns at most 254 averages. Each key in use is
 * then matched once to its nearest entry, and the pixels take their index from that table. The
 * last step, ordered, renumbers palette and pixels together, so earlier indices do not fit the
 * returned palette.
 */
#include "quantise.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "noise.h"

namespace zv::closing_picture {
namespace {

constexpr int kLevels = 64;
using Key = std::uint32_t;  // r << 12 | g << 6 | b

// Components must be 0..63, or one would spill into its neighbour's bits; {1, 2, 3} packs to 4096
// + 128 + 3 = 4227.
Key keyOf(Colour6 c) { return static_cast<Key>(c.r) << 12 | static_cast<Key>(c.g) << 6 | c.b; }
Colour6 colourOf(Key k) {
  return {static_cast<std::uint8_t>(k >> 12 & 63), static_cast<std::uint8_t>(k >> 6 & 63), static_cast<std::uint8_t>(k & 63)};
}

// Rounding with a little noise breaks the steps of a 6-bit ramp into grain
// instead of bands.
std::uint8_t toLevel(float v, float jitter) {
  // Without jitter, 0.5 gives 31.5 + 0.5 and so level 32. The clamp holds noisy values near 0 and
  // 1 to the six bits keyOf needs.
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::floor(v * (kLevels - 1) + 0.5f + jitter)), 0, kLevels - 1));
}

struct Weighted {
  Key key;
  std::uint32_t count;
};

// One box of median cut: a run of colours in `colours` [begin, end).
struct Box {
  std::size_t begin, end;
  double error;  // summed squared distance of its pixels from their mean
  int axis;      // the axis of greatest spread
};

int channel(Key k, int axis) { return static_cast<int>(k >> (12 - 6 * axis) & 63); }

// Channel weights for distances: the eye is most sensitive to green, least to blue.
constexpr double kWeight[3] = {3.0, 4.0, 2.0};

Box measure(const std::vector<Weighted>& colours, std::size_t begin, std::size_t end) {
  Box box{begin, end, 0, 0};
  double best = -1;
  for (int axis = 0; axis < 3; ++axis) {
    double n = 0, sum = 0, squares = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const double v = channel(colours[i].key, axis);
      n += colours[i].count, sum += v * colours[i].count, squares += v * v * colours[i].count;
    }
    // Squared deviation from the mean, taken from the running totals alone: value 10 once and 20
    // three times give 1300 - 70 * 70 / 4 = 75, before the weight.
    const double spread = kWeight[axis] * (squares - sum * sum / n);
    box.error += spread;
    if (spread > best) best = spread, box.axis = axis;
  }
  return box;
}

// Splits at the pixel-weighted median of the box's widest axis.
std::pair<Box, Box> split(std::vector<Weighted>& colours, const Box& box) {
  const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
  const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
  // Reorders only this box's range, so the bounds of the other boxes stay valid.
  std::sort(first, last, [&](const Weighted& a, const Weighted& b) {
    return channel(a.key, box.axis) != channel(b.key, box.axis) ? channel(a.key, box.axis) < channel(b.key, box.axis)
                                                                  : a.key < b.key;
  });
  std::uint64_t total = 0, running = 0;
  for (auto it = first; it != last; ++it) total += it->count;
  std::size_t cut = box.begin + 1;
  // Stopping one short of the end leaves a colour on each side, given a box of two or more. Counts
  // 1, 1, 1, 5 do not reach half inside the loop, so the cut falls before the last.
  for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
    running += colours[i].count;
    cut = i + 1;
    if (running * 2 >= total) break;
  }
  return {measure(colours, box.begin, cut), measure(colours, cut, box.end)};
}

Colour6 meanOf(const std::vector<Weighted>& colours, const Box& box) {
  double n = 0, s[3] = {0, 0, 0};
  for (std::size_t i = box.begin; i < box.end; ++i) {
    n += colours[i].count;
    for (int axis = 0; axis < 3; ++axis) s[axis] += channel(colours[i].key, axis) * static_cast<double>(colours[i].count);
  }
  return {static_cast<std::uint8_t>(std::lround(s[0] / n)), static_cast<std::uint8_t>(std::lround(s[1] / n)),
          static_cast<std::uint8_t>(std::lround(s[2] / n))};
}

std::vector<Colour6> medianCut(std::vector<Weighted> colours, std::size_t wanted) {
  std::vector<Box> boxes{measure(colours, 0, colours.size())};
  while (boxes.size() < wanted) {
    auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.error < b.error; });
    // A single colour has error 0, so when the worst box holds just one, no split can gain
    // anything and the palette stays shorter than wanted.
    if (worst->end - worst->begin < 2) break;
    // The halves are copies. The low one has to be stored through worst before push_back, which
    // may reallocate and invalidate that iterator.
    const auto [low, high] = split(colours, *worst);
    *worst = low;
    boxes.push_back(high);
  }
  std::vector<Colour6> result;
  for (const Box& b : boxes) result.push_back(meanOf(colours, b));
  return result;
}

double distance(Colour6 a, Colour6 b) {
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return kWeight[0] * dr * dr + kWeight[1] * dg * dg + kWeight[2] * db * db;
}

// Ties keep the lower index, so exact black always maps to entry 0.
std::uint8_t nearest(const std::vector<Colour6>& palette, Colour6 c) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < palette.size(); ++i)
    if (distance(palette[i], c) < distance(palette[best], c)) best = i;
  return static_cast<std::uint8_t>(best);
}

// Renumbers the entries by how many pixels use them, black first, and drops
// the entries nothing uses.
IndexedPicture ordered(const std::vector<Colour6>& palette, const std::vector<std::uint8_t>& pixels) {
  std::array<std::uint32_t, 256> uses{};
  for (std::uint8_t p : pixels) ++uses[p];
  std::array<int, 256> order{};
  std::iota(order.begin(), order.end(), 0);
  // Entry 0 is left out of the sort and keeps its place however few pixels use it.
  std::stable_sort(order.begin() + 1, order.end(), [&](int a, int b) { return uses[static_cast<std::size_t>(a)] > uses[static_cast<std::size_t>(b)]; });
  std::array<std::uint8_t, 256> newIndex{};
  IndexedPicture result;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto old = static_cast<std::size_t>(order[i]);
    newIndex[old] = static_cast<std::uint8_t>(i);
    // The order covers all 256 numbers, but the palette may be shorter; numbers past its end have
    // no uses and leave their entry black.
    if (old < palette.size() && (old == 0 || uses[old] > 0)) result.palette[i] = palette[old];
  }
  result.pixels.reserve(pixels.size());
  for (std::uint8_t p : pixels) result.pixels.push_back(newIndex[p]);
  return result;
}

}  // namespace

IndexedPicture quantise(const Image& picture) {
  const Colour6 black{0, 0, 0}, white{63, 63, 63};
  std::vector<Key> keys;
  keys.reserve(picture.cells.size());
  Random jitter(0x64697468ull);
  for (const Rgb& c : picture.cells) {
    // One jitter value serves all three channels, so a grey cell stays grey.
    const float j = 0.35f * jitter.signedUnit();
    keys.push_back(keyOf({toLevel(c.r, j), toLevel(c.g, j), toLevel(c.b, j)}));
  }
  std::vector<std::uint32_t> histogram(1u << 18, 0);
  for (Key k : keys) ++histogram[k];
  std::vector<Weighted> colours;
  for (Key k = 0; k < histogram.size(); ++k)
    if (histogram[k] > 0 && colourOf(k) != white && colourOf(k) != black) colours.push_back({k, histogram[k]});
  // Black and pure white are fixed entries; the rest of the palette is cut
  // from the remaining colours.
  std::vector<Colour6> palette{black, white};
  for (Colour6 c : medianCut(colours, 254)) palette.push_back(c);
  std::vector<std::uint8_t> lookup(histogram.size(), 0);
  for (Key k = 0; k < histogram.size(); ++k)
    if (histogram[k] > 0) lookup[k] = nearest(palette, colourOf(k));
  std::vector<std::uint8_t> pixels;
  pixels.reserve(keys.size());
  for (Key k : keys) pixels.push_back(lookup[k]);
  return ordered(palette, pixels);
}

}  // namespace zv::closing_picture
