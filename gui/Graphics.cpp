#include "Graphics.h"

namespace gui {

os::COLORREF ColorToRGB(TColor color) {
  if (color == clDefault) color = clBtnFace;
  if (color < 0) return os::Gui().GetSysColor(color & 0xFF);
  return static_cast<os::COLORREF>(color) & 0xFFFFFF;
}

void TFont::SetName(std::string name) {
  FName = std::move(name);
  Changed();
}

void TFont::SetHeight(int height) {
  FHeight = height;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  FStyle = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  FColor = color;
  Changed();
}

void TFont::Assign(const TFont& source) {
  FName = source.FName;
  FHeight = source.FHeight;
  FStyle = source.FStyle;
  FColor = source.FColor;
  Changed();
}

bool TFont::SameAs(const TFont& other) const {
  return FName == other.FName && FHeight == other.FHeight && FStyle == other.FStyle && FColor == other.FColor;
}

os::FontDesc TFont::Desc() const {
  os::FontDesc d;
  d.Name = FName;
  d.Height = FHeight;
  d.Bold = FStyle.Contains(TFontStyle::fsBold);
  d.Italic = FStyle.Contains(TFontStyle::fsItalic);
  d.Underline = FStyle.Contains(TFontStyle::fsUnderline);
  d.StrikeOut = FStyle.Contains(TFontStyle::fsStrikeOut);
  d.Color = ColorToRGB(FColor);
  return d;
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

}  // namespace gui
