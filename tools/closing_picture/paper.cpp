#include "paper.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "noise.h"

namespace zv::closing_picture {
namespace {

// The sheet is modelled on a finer grid than the picture so that the sharp
// crease lines come out anti-aliased when the grid is averaged down.
constexpr int kSupersample = 3;
constexpr float kStep = 1.0f / kSupersample;  // picture pixels per grid cell

struct Point {
  float x, y;
};

// A crease: a zig-zag line along which the paper is bent into a ridge
// (height > 0) or a valley, the bend spreading `width` pixels to each side.
struct Crease {
  std::vector<Point> path;
  float width;
  float height;
};

float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Distance from p to the path and how far along the path (0..1) the nearest point lies.
void nearestOnPath(const std::vector<Point>& path, const std::vector<float>& along, Point p, float& distance,
                   float& position) {
  float best = 1e30f, bestPos = 0;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Point a = path[i], b = path[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f);
    const float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    const float d2 = ex * ex + ey * ey;
    if (d2 < best) {
      best = d2;
      bestPos = along[i] + (along[i + 1] - along[i]) * t;
    }
  }
  distance = std::sqrt(best);
  position = bestPos;
}

// Adds one crease to the height field. The profile (1 - d/w)^2 has a sharp
// kink on the line itself and runs out flat at the sides; the bend fades in
// and out over the first and last fifth of the crease.
void addCrease(Plane& height, const Crease& crease) {
  std::vector<float> along(crease.path.size(), 0.0f);
  float minX = crease.path[0].x, maxX = minX, minY = crease.path[0].y, maxY = minY;
  for (std::size_t i = 1; i < crease.path.size(); ++i) {
    const Point a = crease.path[i - 1], b = crease.path[i];
    along[i] = along[i - 1] + std::hypot(b.x - a.x, b.y - a.y);
    minX = std::min(minX, b.x), maxX = std::max(maxX, b.x);
    minY = std::min(minY, b.y), maxY = std::max(maxY, b.y);
  }
  for (float& a : along) a /= along.back();
  const int x0 = std::max(0, static_cast<int>((minX - crease.width) / kStep));
  const int x1 = std::min(height.width - 1, static_cast<int>((maxX + crease.width) / kStep) + 1);
  const int y0 = std::max(0, static_cast<int>((minY - crease.width) / kStep));
  const int y1 = std::min(height.height - 1, static_cast<int>((maxY + crease.width) / kStep) + 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      float d, s;
      nearestOnPath(crease.path, along, {(static_cast<float>(x) + 0.5f) * kStep, (static_cast<float>(y) + 0.5f) * kStep}, d, s);
      if (d >= crease.width) continue;
      const float q = 1.0f - d / crease.width;
      const float fade = smoothstep(0.0f, 0.2f, s) * smoothstep(1.0f, 0.8f, s);
      height.at(x, y) += crease.height * crease.width * q * q * fade;
    }
  }
}

// A crease wanders: straight stretches joined at sudden small turns.
Crease wanderingCrease(Random& random, float length, float segment, float width, float slope) {
  Crease c;
  Point p{random.range(-20.0f, kPictureWidth + 20.0f), random.range(-20.0f, kPictureHeight + 20.0f)};
  float angle = random.range(0.0f, 6.2831853f);
  c.path.push_back(p);
  for (float run = 0; run < length;) {
    const float step = segment * random.range(0.6f, 1.4f);
    p = {p.x + std::cos(angle) * step, p.y + std::sin(angle) * step};
    c.path.push_back(p);
    run += step;
    angle += random.range(-0.6f, 0.6f);
  }
  c.width = width * random.range(0.7f, 1.3f);
  // height x 2 is the slope on each side of the crease line.
  c.height = (random.uniform() < 0.5f ? -0.5f : 0.5f) * slope * random.range(0.6f, 1.2f);
  return c;
}

Plane crumpledHeight() {
  Plane height(kPictureWidth * kSupersample, kPictureHeight * kSupersample);
  Random random(0x7A6F7276656Cull);
  struct Scale {
    int count;
    float length, segment, width, slope;
  };
  // From the few big folds of the flattened ball down to the small crinkles.
  const Scale scales[] = {
      {6, 420, 90, 34, 0.28f},
      {40, 140, 30, 13, 0.40f},
      {160, 40, 10, 4.5f, 0.42f},
      {260, 12, 5, 2.0f, 0.35f},
  };
  for (const Scale& s : scales)
    for (int i = 0; i < s.count; ++i) addCrease(height, wanderingCrease(random, s.length, s.segment, s.width, s.slope));
  // Gentle swells between the creases and the fine tooth of the paper.
  for (int y = 0; y < height.height; ++y) {
    for (int x = 0; x < height.width; ++x) {
      const float px = static_cast<float>(x) * kStep, py = static_cast<float>(y) * kStep;
      height.at(x, y) += 9.0f * fractalNoise(px / 80.0f, py / 80.0f, 3, 0.5f, 11) +
                         0.22f * valueNoise(px * 1.3f, py * 1.3f, 12);
    }
  }
  return height;
}

// Brightness of the surface relative to a flat sheet under a light from the
// upper left, raised above the paper.
Plane lighting(const Plane& height) {
  const float lx = -0.55f, ly = -0.60f, lz = 0.58f;
  const float norm = std::sqrt(lx * lx + ly * ly + lz * lz);
  Plane light(height.width, height.height);
  for (int y = 0; y < height.height; ++y) {
    for (int x = 0; x < height.width; ++x) {
      const float gx = (height.clamped(x + 1, y) - height.clamped(x - 1, y)) / (2 * kStep);
      const float gy = (height.clamped(x, y + 1) - height.clamped(x, y - 1)) / (2 * kStep);
      const float n = std::sqrt(gx * gx + gy * gy + 1.0f);
      const float facing = (-gx * lx - gy * ly + lz) / (n * norm);
      light.at(x, y) = std::max(0.0f, facing) / (lz / norm);
    }
  }
  return light;
}

// Paper fibres: short, slightly bent strands a little lighter or darker than the sheet.
void addFibres(Plane& albedo, Random& random) {
  for (int i = 0; i < 700; ++i) {
    float x = random.range(0.0f, kPictureWidth), y = random.range(0.0f, kPictureHeight);
    float angle = random.range(0.0f, 6.2831853f);
    const float length = random.range(3.0f, 11.0f), bend = random.range(-0.12f, 0.12f);
    const float tone = random.uniform() < 0.6f ? random.range(0.04f, 0.09f) : -random.range(0.03f, 0.07f);
    for (float t = 0; t < length; t += kStep) {
      const int gx = static_cast<int>(x / kStep), gy = static_cast<int>(y / kStep);
      if (gx >= 0 && gy >= 0 && gx < albedo.width && gy < albedo.height) albedo.at(gx, gy) += tone;
      x += std::cos(angle) * kStep;
      y += std::sin(angle) * kStep;
      angle += bend * kStep;
    }
  }
}

Plane paperAlbedo() {
  Plane albedo(kPictureWidth * kSupersample, kPictureHeight * kSupersample);
  for (int y = 0; y < albedo.height; ++y) {
    for (int x = 0; x < albedo.width; ++x) {
      const float px = static_cast<float>(x) * kStep, py = static_cast<float>(y) * kStep;
      albedo.at(x, y) = 0.90f + 0.20f * fractalNoise(px / 40.0f, py / 40.0f, 4, 0.55f, 21);
    }
  }
  Random random(0x66696272ull);
  addFibres(albedo, random);
  return albedo;
}

// Kraft paper from deep shadow to the brightest highlight.
Rgb paperColour(float brightness, float warmth) {
  struct Stop {
    float at;
    Rgb colour;
  };
  static const Stop stops[] = {
      {0.00f, {0.10f, 0.05f, 0.02f}}, {0.45f, {0.33f, 0.19f, 0.09f}}, {0.80f, {0.53f, 0.34f, 0.18f}},
      {1.00f, {0.64f, 0.44f, 0.25f}}, {1.30f, {0.80f, 0.61f, 0.39f}}, {1.70f, {0.92f, 0.79f, 0.58f}},
  };
  Rgb c = stops[5].colour;
  for (int i = 0; i < 5; ++i) {
    if (brightness < stops[i + 1].at) {
      c = mix(stops[i].colour, stops[i + 1].colour,
              std::max(0.0f, brightness - stops[i].at) / (stops[i + 1].at - stops[i].at));
      break;
    }
  }
  // Some patches of the sheet are a little redder, others a little yellower.
  return {c.r * (1.0f + 0.05f * warmth), c.g, c.b * (1.0f - 0.10f * warmth)};
}

float vignette(float x, float y) {
  const float dx = (x - kPictureWidth / 2.0f) / (kPictureWidth / 2.0f);
  const float dy = (y - kPictureHeight / 2.0f) / (kPictureHeight / 2.0f);
  const float r2 = (dx * dx + dy * dy) / 2.0f;
  return 1.0f - 0.55f * r2 * std::sqrt(r2);
}

}  // namespace

Image makePaper() {
  const Plane light = lighting(crumpledHeight());
  const Plane albedo = paperAlbedo();
  Image paper(kPictureWidth, kPictureHeight);
  Random speckle(0x737065636Bull);
  constexpr float kCells = kSupersample * kSupersample;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      float brightness = 0;
      for (int sy = 0; sy < kSupersample; ++sy)
        for (int sx = 0; sx < kSupersample; ++sx) {
          const int gx = x * kSupersample + sx, gy = y * kSupersample + sy;
          brightness += albedo.at(gx, gy) * (0.30f + 0.70f * light.at(gx, gy));
        }
      brightness /= kCells;
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      brightness *= vignette(fx, fy) * (1.0f + 0.02f * speckle.signedUnit());
      if (speckle.uniform() < 0.003f) brightness *= 0.75f;  // a fleck of dark pulp
      const float warmth = 2.0f * fractalNoise(fx / 60.0f, fy / 60.0f, 2, 0.5f, 31) - 1.0f;
      paper.at(x, y) = paperColour(brightness, warmth);
    }
  }
  return paper;
}

}  // namespace zv::closing_picture
