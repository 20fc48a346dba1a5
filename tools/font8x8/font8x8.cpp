// Builds the BIOS 8x8 character set from the console fonts of the system:
// reads PSF1 fonts of 8x8 glyphs (gzip-compressed) with their Unicode tables,
// picks for each code 0-255 of the PC character set (code page 437) the glyph
// of its Unicode character, and writes the 2,048 bytes as a C++ source file.
//
// usage: font8x8 OUTPUT.cpp FONT.psf.gz...
// Of several fonts the one that covers the most codes is taken.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The Unicode character of every code of the PC character set. Code 0 shows
// blank on the real card; 255 is the no-break space.
constexpr std::array<char32_t, 256> kCodePage437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20h-7Eh are ASCII, 7Fh is the house.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B,
    0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043,
    0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B,
    0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073,
    0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 80h: accented letters and currency signs.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // B0h: shades and box drawing.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0h: Greek letters and mathematical signs.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Characters that look the same as a code's own, tried in order when a font
// lacks it (the code page's characters were unified differently over time).
const std::multimap<char32_t, char32_t> kLookAlikes = {
    {0x0000, 0x0020}, {0x00A0, 0x0020}, {0x00DF, 0x03B2}, {0x00B5, 0x03BC}, {0x03A9, 0x2126},
    {0x03A3, 0x2211}, {0x03B5, 0x2208}, {0x03C6, 0x0278}, {0x03C6, 0x03D5}, {0x03C6, 0x2205},
    {0x2219, 0x00B7}, {0x2219, 0x2022}, {0x00B7, 0x2219}, {0x2022, 0x25CF}, {0x25A0, 0x25AA},
    {0x2302, 0x0394}, {0x25AC, 0x2582}, {0x263C, 0x00A4},
    {0x221F, 0x2514}};

// Glyphs drawn here for characters that no 8x8 console font carries, in the
// style of the set: seven columns wide, the bottom row free.
struct Drawn {
  char32_t character;
  const char* rows[8];
};
const Drawn kDrawn[] = {
    {0x25BA, {"X.......", "XXX.....", "XXXXX...", "XXXXXXX.", "XXXXX...", "XXX.....", "X.......", "........"}},
    {0x25C4, {"......X.", "....XXX.", "..XXXXX.", "XXXXXXX.", "..XXXXX.", "....XXX.", "......X.", "........"}},
    {0x20A7, {"XXX.....", "X..X....", "X..X.X..", "XXX.XXX.", "X....X..", "X....X.X", "X.....X.", "........"}},
    {0x2310, {"........", "........", "........", "XXXXXX..", "XX......", "XX......", "........", "........"}},
    {0x221E, {"........", "........", ".XX.XX..", "X..X..X.", "X..X..X.", ".XX.XX..", "........", "........"}},
    {0x2229, {"..XXX...", ".XX.XX..", "XX...XX.", "XX...XX.", "XX...XX.", "XX...XX.", "XX...XX.", "........"}},
    {0x2261, {"........", "XXXXXX..", "........", "XXXXXX..", "........", "XXXXXX..", "........", "........"}},
};

std::optional<std::array<std::uint8_t, 8>> drawn(char32_t u) {
  for (const Drawn& d : kDrawn) {
    if (d.character != u) continue;
    std::array<std::uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (d.rows[r][c] == 'X') rows[r] = static_cast<std::uint8_t>(rows[r] | (0x80 >> c));
    return rows;
  }
  return std::nullopt;
}

struct Font {
  std::string path;
  std::vector<std::array<std::uint8_t, 8>> glyphs;
  std::map<char32_t, std::size_t> glyphOf;  // Unicode character -> glyph
};

std::optional<std::vector<std::uint8_t>> readGzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> data;
  std::uint8_t buf[16384];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  bool ok = n == 0;
  gzclose(f);
  if (!ok) return std::nullopt;
  return data;
}

// PSF1: magic 36h 04h, mode (bit 0: 512 glyphs, bit 1: Unicode table), glyph
// height; the glyphs; then per glyph little-endian 16-bit characters up to
// FFFFh (FFFEh starts a combining sequence, which is skipped).
std::optional<Font> parsePsf1(const std::string& path, const std::vector<std::uint8_t>& d) {
  if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04 || d[3] != 8) return std::nullopt;
  std::size_t count = (d[2] & 1) ? 512 : 256;
  if (d.size() < 4 + count * 8) return std::nullopt;
  Font font{path, {}, {}};
  for (std::size_t g = 0; g < count; ++g) {
    std::array<std::uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) rows[r] = d[4 + g * 8 + r];
    font.glyphs.push_back(rows);
  }
  if (!(d[2] & 2)) return std::nullopt;  // without a table the glyphs cannot be placed
  std::size_t p = 4 + count * 8;
  for (std::size_t g = 0; g < count && p + 1 < d.size(); ++g) {
    bool sequence = false;
    for (; p + 1 < d.size(); p += 2) {
      char32_t u = d[p] | (d[p + 1] << 8);
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) sequence = true;
      if (!sequence) font.glyphOf.emplace(u, g);
    }
    p += 2;
  }
  return font;
}

std::optional<std::size_t> find(const Font& font, char32_t u) {
  if (auto it = font.glyphOf.find(u); it != font.glyphOf.end()) return it->second;
  return std::nullopt;
}

int coverage(const Font& font) {
  int n = 0;
  for (char32_t u : kCodePage437) n += find(font, u).has_value();
  return n;
}

// The glyph for one code: its own character, a look-alike, one drawn here, or blank.
std::array<std::uint8_t, 8> glyphFor(const Font& font, int code, bool& exact) {
  char32_t u = kCodePage437[code];
  exact = true;
  if (code == 0) return {};  // code 0 shows nothing, whatever the font puts at U+0000
  if (auto g = find(font, u)) return font.glyphs[*g];
  exact = false;
  auto [first, last] = kLookAlikes.equal_range(u);
  for (auto it = first; it != last; ++it)
    if (auto g = find(font, it->second)) return font.glyphs[*g];
  if (auto rows = drawn(u)) return *rows;
  return {};
}

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: font8x8 OUTPUT.cpp FONT.psf.gz...\n");
    return 2;
  }
  std::optional<Font> best;
  int bestCoverage = -1;
  for (int i = 2; i < argc; ++i) {
    auto data = readGzip(argv[i]);
    if (!data) {
      std::fprintf(stderr, "font8x8: cannot read %s\n", argv[i]);
      continue;
    }
    auto font = parsePsf1(argv[i], *data);
    if (!font) {
      std::fprintf(stderr, "font8x8: %s is not an 8x8 PSF1 font with a Unicode table\n", argv[i]);
      continue;
    }
    int c = coverage(*font);
    if (c > bestCoverage) {
      bestCoverage = c;
      best = std::move(font);
    }
  }
  if (!best) {
    std::fprintf(stderr, "font8x8: no usable font\n");
    return 1;
  }
  std::ofstream out(argv[1]);
  out << "// Written by tools/font8x8 from " << baseName(best->path)
      << " (console-setup-linux; see tools/font8x8/NOTICE).\n"
      << "#include \"assets/font8x8.h\"\n\nnamespace zv::assets {\n\n"
      << "const std::uint8_t kFont8x8[2048] = {\n";
  std::string missing;
  for (int code = 0; code < 256; ++code) {
    bool exact;
    auto rows = glyphFor(*best, code, exact);
    if (!exact) {
      missing += ' ';
      missing += std::to_string(code);
    }
    char line[96];
    std::snprintf(line, sizeof line, "    0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X,  // %d\n",
                  rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], rows[6], rows[7], code);
    out << line;
  }
  out << "};\n\n}  // namespace zv::assets\n";
  if (!out) {
    std::fprintf(stderr, "font8x8: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("font8x8: %s covers %d of 256 codes;%s%s\n", baseName(best->path).c_str(), bestCoverage,
              missing.empty() ? " none" : " filled in:", missing.c_str());
  return 0;
}
