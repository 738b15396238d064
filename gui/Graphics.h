// Colours, fonts and pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/GuiApi.h"

namespace gui {

// A colour: 0x00BBGGRR, or a system colour (high bit set, low byte its index), or clDefault.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
inline constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010);
inline constexpr TColor clGrayText = static_cast<TColor>(0x80000011);
inline constexpr TColor clBtnText = static_cast<TColor>(0x80000012);
inline constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
inline constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour; system colours are asked of the platform.
os::COLORREF ColorToRGB(TColor color);

enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (auto s : styles) bits_ |= Bit(s);
  }
  constexpr bool Contains(TFontStyle s) const { return (bits_ & Bit(s)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

 private:
  static constexpr std::uint8_t Bit(TFontStyle s) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s)); }
  std::uint8_t bits_ = 0;
};

class TFont {
 public:
  const std::string& Name() const { return FName; }
  void SetName(std::string name);
  // Negative: character height in pixels; positive: cell height.
  int Height() const { return FHeight; }
  void SetHeight(int height);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);

  // Takes every attribute of source, and reports one change.
  void Assign(const TFont& source);
  bool SameAs(const TFont& other) const;
  os::FontDesc Desc() const;

  // Raised after every write, also of the value already there. lookChanged: text drawn with the
  // font now looks different (two colours of the same RGB value look alike).
  std::function<void(bool lookChanged)> OnChange;

 private:
  static bool SameRGB(TColor a, TColor b) { return a == b || ColorToRGB(a) == ColorToRGB(b); }
  void Changed(bool lookChanged);
  std::string FName = "Tahoma";
  int FHeight = -11;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
};

using TBitmap = os::Bitmap;

}  // namespace gui
