#include "film_art.h"

#include <algorithm>
#include <cmath>

namespace zv::film {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Palette layout. Entry 0 is the black around the film; the demo draws its
// caption in entry 15. The tunnel uses entries 16 to 255: two tile colours x
// 15 depth levels x 8 bands across a ring of tiles.
constexpr int kBorder = 0;
constexpr int kCaption = 15;
constexpr int kFirstTunnel = 16;
constexpr int kDepthLevels = 15;
constexpr int kBands = 8;
constexpr int kTilePlane = kDepthLevels * kBands;

// The screen shows a film pixel two columns wide and three scan lines tall:
// on a 4:3 display it is about 1.11 times as wide as it is tall, so the
// tunnel is drawn with that aspect to look round.
constexpr double kAspect = (4.0 / 320.0 * 2.0) / (3.0 / 400.0 * 3.0);
// The centre sits above the middle: the bottom rows of the film lie under
// the caption and the black band below it.
constexpr double kCentreX = 80.0;
constexpr double kCentreY = 54.0;

constexpr int kSegments = 16;        // tiles around the tunnel
constexpr double kRingsPerDepth = 2.0;
constexpr double kDepthScale = 40.0;  // radius at which the depth is 1
constexpr double kFarDepth = 12.0;    // depth of the last level, lost in the fog

struct Colour {
  double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour scale(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Colour add(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

std::uint8_t dac(double c) { return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 63.0)); }
Shade shade(Colour c) { return Shade{dac(c.r), dac(c.g), dac(c.b)}; }

double frac(double v) { return v - std::floor(v); }

// Distance between two points on a circle of the given length.
double wrappedDistance(double a, double b, double length) {
  double d = std::fmod(std::fabs(a - b), length);
  return std::min(d, length - d);
}

int depthLevel(double depth) {
  int level = static_cast<int>(std::floor(depth / kFarDepth * kDepthLevels));
  return std::clamp(level, 0, kDepthLevels - 1);
}

std::uint8_t tunnelPixel(int x, int y, double phase) {
  double dx = (x + 0.5 - kCentreX) * kAspect;
  double dy = y + 0.5 - kCentreY;
  double radius = std::max(std::hypot(dx, dy), 0.5);
  double depth = kDepthScale / radius;
  // Along the tunnel: two rings pass per loop, so the viewer flies forward.
  double along = depth * kRingsPerDepth + 2.0 * phase;
  // Around it: the tiles twist by one segment a ring, so the flight turns
  // the pattern like a screw, by two segments a loop.
  double around = std::atan2(dy, dx) / (2.0 * kPi) + along / kSegments;
  double aroundTiles = around * kSegments;
  int segment = static_cast<int>(std::floor(aroundTiles));
  int ring = static_cast<int>(std::floor(along));
  int tile = (segment + ring) & 1;
  // Bands run from a tile's rim (0) to its middle: the rims glow.
  double inAlong = frac(along), inAround = frac(aroundTiles);
  double rim = 2.0 * std::min(std::min(inAlong, 1.0 - inAlong), std::min(inAround, 1.0 - inAround));
  int band = std::min(static_cast<int>(rim * kBands), kBands - 1);
  return static_cast<std::uint8_t>(kFirstTunnel + tile * kTilePlane + depthLevel(depth) * kBands + band);
}

Colour tunnelColour(int tile, int level, int band, double phase) {
  const Colour faces[2] = {{0.06, 0.08, 0.30}, {0.22, 0.04, 0.28}};
  const Colour rims[2] = {{0.20, 0.95, 1.00}, {1.00, 0.30, 0.85}};
  const Colour fog{0.01, 0.00, 0.04};
  double glow = std::exp(-static_cast<double>(band) * 0.9);
  Colour wall = mix(faces[tile], rims[tile], glow);
  // A ring of light runs from the far end toward the viewer once a loop.
  double pulsePosition = (1.0 - phase) * kDepthLevels;
  double d = wrappedDistance(level + 0.5, pulsePosition, kDepthLevels);
  double pulse = std::exp(-d * d / 3.0);
  wall = add(wall, scale(Colour{0.9, 0.8, 1.0}, 0.3 * pulse));
  double fogAmount = 1.0 - std::exp(-level * 0.33);
  return mix(wall, fog, fogAmount);
}

}  // namespace

Picture drawPicture(int f) {
  Picture picture;
  double phase = static_cast<double>(f) / kFrames;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) picture.pixels[static_cast<std::size_t>(y * kWidth + x)] = tunnelPixel(x, y, phase);

  picture.palette[kBorder] = Shade{0, 0, 0};
  picture.palette[kCaption] = Shade{63, 63, 52};
  for (int tile = 0; tile < 2; ++tile)
    for (int level = 0; level < kDepthLevels; ++level)
      for (int band = 0; band < kBands; ++band)
        picture.palette[static_cast<std::size_t>(kFirstTunnel + tile * kTilePlane + level * kBands + band)] =
            shade(tunnelColour(tile, level, band, phase));
  return picture;
}

}  // namespace zv::film
