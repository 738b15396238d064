#include "app/KeyboardLook.h"

#include <array>

#include "rtl/Rtl.h"

namespace {

constexpr gui::TColor Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

TKeyboardLookStyle NightStyle() {
  TKeyboardLookStyle s;
  s.Keys.OwnColours = true;
  // Dark faces that mostly hide the map, so a bright map cannot wash the captions out; the
  // captions light but well below white, so nothing glares over a dark map.
  s.Keys.Face = Rgb(26, 28, 32);
  s.Keys.PressedFace = Rgb(70, 76, 88);
  s.Keys.EdgeLight = Rgb(58, 62, 70);
  s.Keys.EdgeDark = Rgb(6, 6, 8);
  s.Keys.DisabledText = Rgb(84, 86, 92);
  s.Keys.Opacity = 236;
  s.Caption = Rgb(184, 184, 174);
  s.Highlight = Rgb(224, 160, 48);
  s.BallBrightness = 45;
  return s;
}

TKeyboardLookStyle SunlightStyle() {
  TKeyboardLookStyle s;
  s.Keys.OwnColours = true;
  // Opaque light faces with black captions: glare adds the same light to both, and the ratio
  // stays highest when the face is as bright and the caption as dark as they can be. The white
  // ring keeps each stroke crisp against the face's grey and the anti-aliasing.
  s.Keys.Face = Rgb(236, 236, 232);
  s.Keys.PressedFace = Rgb(255, 200, 0);
  s.Keys.EdgeLight = Rgb(255, 255, 255);
  s.Keys.EdgeDark = Rgb(48, 48, 48);
  s.Keys.DisabledText = Rgb(150, 150, 150);
  s.Keys.Opacity = 255;
  s.Keys.Halo = true;
  s.Keys.HaloColor = gui::clWhite;
  s.Caption = gui::clBlack;
  s.Highlight = Rgb(0, 0, 200);
  return s;
}

}  // namespace

TKeyboardLook KeyboardLookOf(std::string_view value) {
  for (std::size_t i = 0; i < kKeyboardLookNames.size(); ++i)
    if (rtl::SameText(value, kKeyboardLookNames[i])) return static_cast<TKeyboardLook>(i);
  return TKeyboardLook::klStandard;
}

const char* KeyboardLookName(TKeyboardLook look) {
  const auto i = static_cast<std::size_t>(look);
  return i < kKeyboardLookNames.size() ? kKeyboardLookNames[i] : kKeyboardLookNames[0];
}

const TKeyboardLookStyle& KeyboardLookStyle(TKeyboardLook look) {
  static const TKeyboardLookStyle standard, night = NightStyle(), sunlight = SunlightStyle();
  switch (look) {
    case TKeyboardLook::klNight: return night;
    case TKeyboardLook::klSunlight: return sunlight;
    case TKeyboardLook::klStandard: break;
  }
  return standard;
}
