/*
 * Turns colour values into the RGB the platform draws with, and keeps the attributes of a font.
 * Each setter compares the new value with the stored one before overwriting it, then hands the
 * result to Changed, which raises OnChange if a handler is set. Desc builds the platform's font
 * description afresh from the current attributes.
 */
#include "gui/Graphics.h"

namespace gui {

os::COLORREF ColorToRGB(TColor color) {
  // clDefault is a positive number, so it must be swapped before the sign test: it becomes
  // clBtnFace, which is negative and asks for system colour 15.
  if (color == clDefault) color = clBtnFace;
  if (color < 0) return os::Gui().GetSysColor(color & 0xFF);
  return static_cast<os::COLORREF>(color) & 0xFFFFFF;
}

void TFont::SetName(std::string name) {
  const bool changed = name != FName;
  FName = std::move(name);
  Changed(changed);
}

void TFont::SetHeight(int height) {
  const bool changed = height != FHeight;
  FHeight = height;
  Changed(changed);
}

void TFont::SetStyle(TFontStyles style) {
  const bool changed = style != FStyle;
  FStyle = style;
  Changed(changed);
}

void TFont::SetColor(TColor color) {
  const bool changed = !SameRGB(color, FColor);
  FColor = color;
  Changed(changed);
}

void TFont::Assign(const TFont& source) {
  const bool changed =
      source.FName != FName || source.FHeight != FHeight || source.FStyle != FStyle || !SameRGB(source.FColor, FColor);
  FName = source.FName;
  FHeight = source.FHeight;
  FStyle = source.FStyle;
  FColor = source.FColor;
  Changed(changed);
}

bool TFont::SameAs(const TFont& other) const {
  // Compares stored colour values, not RGB: clDefault and clBtnFace differ here though they draw
  // alike.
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

void TFont::Changed(bool lookChanged) {
  if (OnChange) OnChange(lookChanged);
}

}  // namespace gui
