#pragma once
// The bitmap font's glyph table (gen/font/font.json) and text layout, free of SDL so the tests
// can check them. Everything is in font pixels; the renderer scales to the text's size.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/scene/components.h"

namespace sv::sdl {

struct Glyph {
  int x = 0, y = 0, w = 0, h = 0;  // in the font picture
  int advance = 0;                 // pen movement after the glyph
  int yOffset = 0;                 // rows below the line top where the glyph starts
  bool present = false;
};

// What stands for a character the font does not draw (and for bytes that are not UTF-8).
constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one UTF-8 character from s at i (advancing i); bad bytes come out as the replacement.
inline char32_t nextChar(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return kReplacementChar;
  char32_t c = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReplacementChar;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

class FontMetrics {
 public:
  // Reads the glyph table: {"glyph_h": H, "line_height": L, "spacing": S, "glyphs": {...}} where
  // glyphs maps a character (or its decimal code) to {"x","y","w","h"[,"advance","yoffset"]} or
  // to [x, y, w, h], or is a list of such objects each naming its "char" or "code". Without
  // glyph_h the tallest glyph sets the height; without line_height lines are height + spacing.
  bool parse(const nlohmann::json& j, std::string& why) {
    *this = FontMetrics{};
    try {
      if (!j.is_object() || !j.contains("glyphs")) {
        why = "no \"glyphs\" table";
        return false;
      }
      spacing_ = j.value("spacing", 1);
      const auto& g = j.at("glyphs");
      if (g.is_object()) {
        for (auto it = g.begin(); it != g.end(); ++it) addGlyph(keyChar(it.key()), it.value());
      } else if (g.is_array()) {
        for (const auto& e : g) {
          char32_t c = e.contains("char")   ? keyChar(e.at("char").get<std::string>())
                       : e.contains("code") ? static_cast<char32_t>(e.at("code").get<int>())
                                            : U'\0';
          addGlyph(c, e);
        }
      }
      int tallest = 0;
      for (const auto& gl : ascii_) tallest = std::max(tallest, gl.yOffset + gl.h);
      for (const auto& [c, gl] : others_) tallest = std::max(tallest, gl.yOffset + gl.h);
      height_ = j.value("glyph_h", tallest);
      lineHeight_ = j.value("line_height", height_ + spacing_);
      if (count_ == 0 || height_ <= 0) {
        why = "the glyph table is empty";
        return false;
      }
      if (!glyph(U' ')) {
        Glyph sp;
        sp.advance = std::max(1, height_ / 2);
        sp.present = true;
        ascii_[' '] = sp;
      }
      return true;
    } catch (const std::exception& e) {
      why = e.what();
      *this = FontMetrics{};
      return false;
    }
  }

  int height() const { return height_; }  // of a glyph cell, in font pixels
  int lineHeight() const { return lineHeight_; }
  bool empty() const { return count_ == 0; }

  // The glyph for a character: itself, else its other letter case, else nullptr.
  const Glyph* glyph(char32_t c) const {
    if (const Glyph* g = exact(c)) return g;
    if (c >= U'a' && c <= U'z') return exact(c - 32);
    if (c >= U'A' && c <= U'Z') return exact(c + 32);
    return nullptr;
  }
  // ... else the font's replacement glyph, else '?'.
  const Glyph* glyphOrFallback(char32_t c) const {
    if (const Glyph* g = glyph(c)) return g;
    if (const Glyph* g = exact(kReplacementChar)) return g;
    return exact(U'?');
  }

  // Width of one line (no newlines) in font pixels, without the spacing after the last glyph.
  int lineWidth(std::string_view line) const {
    int w = 0, lastGap = 0;
    for (size_t i = 0; i < line.size();) {
      const Glyph* g = glyphOrFallback(nextChar(line, i));
      int adv = g ? g->advance : height_ / 2;
      w += adv;
      lastGap = g && g->w > 0 ? adv - g->w : 0;
    }
    return w - lastGap;
  }

  // Lays text out about an anchor at (0, 0): each line aligned left of, centred on or right of
  // x = 0, the block centred on y = 0 (y grows downwards). Calls emit(glyph, x, y) per glyph.
  template <class F>
  void layout(std::string_view text, Align align, F&& emit) const {
    int lines = 1;
    for (char ch : text) lines += ch == '\n';
    int y = -((lines - 1) * lineHeight_ + height_) / 2;
    size_t start = 0;
    while (start <= text.size()) {
      size_t nl = text.find('\n', start);
      std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
      int w = lineWidth(line);
      int x = align == Align::Left ? 0 : align == Align::Center ? -w / 2 : -w;
      for (size_t i = 0; i < line.size();) {
        char32_t c = nextChar(line, i);
        const Glyph* g = glyphOrFallback(c);
        if (!g) {
          x += height_ / 2;
          continue;
        }
        if (c != U' ' && g->w > 0 && g->h > 0) emit(*g, x, y + g->yOffset);
        x += g->advance;
      }
      if (nl == std::string_view::npos) break;
      start = nl + 1;
      y += lineHeight_;
    }
  }

 private:
  static char32_t keyChar(const std::string& k) {
    if (k.size() > 1 && k.find_first_not_of("0123456789") == std::string::npos)
      return static_cast<char32_t>(std::stoul(k));
    size_t i = 0;
    return k.empty() ? U'\0' : nextChar(k, i);
  }
  void addGlyph(char32_t c, const nlohmann::json& e) {
    if (c == U'\0') return;
    Glyph g;
    if (e.is_array()) {
      g.x = e.at(0).get<int>(), g.y = e.at(1).get<int>();
      g.w = e.at(2).get<int>(), g.h = e.at(3).get<int>();
    } else {
      g.x = e.at("x").get<int>(), g.y = e.at("y").get<int>();
      g.w = e.at("w").get<int>(), g.h = e.at("h").get<int>();
      g.yOffset = e.value("yoffset", e.value("yOffset", 0));
    }
    g.advance =
        e.is_object() && e.contains("advance") ? e.at("advance").get<int>() : g.w + spacing_;
    g.present = true;
    if (c < ascii_.size())
      ascii_[c] = g;
    else
      others_[c] = g;
    ++count_;
  }
  const Glyph* exact(char32_t c) const {
    if (c < ascii_.size()) return ascii_[c].present ? &ascii_[c] : nullptr;
    auto it = others_.find(c);
    return it == others_.end() ? nullptr : &it->second;
  }

  std::array<Glyph, 128> ascii_{};
  std::unordered_map<char32_t, Glyph> others_;
  int height_ = 0, lineHeight_ = 0, spacing_ = 1, count_ = 0;
};

}  // namespace sv::sdl
