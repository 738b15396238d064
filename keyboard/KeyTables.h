// The keyboard's constant data: what every key of every key set is, and the key set of each mode.
// Every count is the size of a table; nothing here is a hand-kept total. A key set is one row of
// KeySets: the keyboard's build, its layout pass and its clicks read everything of a mode there,
// and each button keeps the key it was made for, so a click never works out which key it was.
// What a character key types comes from the caption its button shows (CaptionCharOf).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "keyboard/KeyGeometry.h"
#include "keyboard/Keyboard.h"
#include "rtl/Rtl.h"
#include "os/Unicode.h"

namespace keyboard {

// What a key shows in one state of the modifiers, and what that caption types. The caption is
// UTF-8 and drawn as written, but for "&&", which a button shows as one ampersand. Lower is typed
// unshifted under ecNormal and always under ecLowerCase, Upper shifted under ecNormal and always
// under ecUpperCase; a key that types no letter has the same character in both.
struct TKeyFace {
  std::string_view Caption;
  char32_t Lower = 0;
  char32_t Upper = 0;
};

// Which click operation of the keyboard a key runs. A Function key is a key of the function row: a
// Char key whose caption names a function key, which the set with that row reports instead of
// typing it (and so it does for any key whose caption names one; FunctionKeyOf). A Page key
// types nothing and puts its set's other page on the keyboard (TKeySet::OtherPage).
enum class TKeyClick : std::uint8_t { Char, Special, Shift, Caps, Function, Page };

// The options that grey or hide a key (a key without one is never greyed or hidden), and
// whether the key repeats while it is held, when the keyboard repeats keys at all.
struct TKeyOptions {
  std::optional<TOptionItems> Disable;
  std::optional<TOptionItems> Hide;
  bool Repeats = false;
};

// What a special key sends to the linked control after reporting itself: a key-down, then a
// character, each where it is not 0.
struct TLinkedMessages {
  os::WPARAM KeyDown = 0;
  os::WPARAM Char = 0;
};

// A key of a key set: its faces unshifted and shifted, what a click of it does and its options.
// A Char key types the character of the caption it shows; a Special key reports Special and sends
// Linked; a Shift key reports Special as the modifier it is; Caps is the lock. Special is also
// what a Function key's caption reports, and the caption says it (FunctionKeyOf).
struct TKeyDesc {
  TKeyFace Plain;
  TKeyFace Shifted;
  TKeyClick Click = TKeyClick::Char;
  TSpecialKey Special = skTab;
  TLinkedMessages Linked = {};
  TKeyOptions Options = {};
};

// Whether Caps shifts a key where it locks the letters alone: its plain face is a letter of two
// cases and Shift shows that same letter, in either case (a car set's q shows Q). A letter that
// Shift turns into a sign or another letter (Italian è into é) keeps its plain face under Caps,
// which then types its capital.
constexpr bool CapsLetter(const TKeyDesc& key) {
  return key.Plain.Lower != key.Plain.Upper && key.Shifted.Lower == key.Plain.Lower &&
         key.Shifted.Upper == key.Plain.Upper;
}

// ---- What a caption may be ----

// The other case of a letter where the 8-bit character has both: ASCII, and the letters from
// U+00C0 on. Everything else, the sharp s and y with diaeresis among them, has one case here.
// This is what a face written in the tables must type (CharFaceFault), not the rule of a click.
constexpr char32_t LowerOf(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 0x20 : c;
}
constexpr char32_t UpperOf(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c;
}

// The one character a caption shows ("&&" shows "&"); os::kNoCodePoint for none, or more than one.
constexpr char32_t CharOf(std::string_view caption) {
  if (caption == "&&") return '&';
  if (caption.empty()) return os::kNoCodePoint;
  std::size_t at = 0;
  const char32_t c = os::NextUtf8(caption, at);
  return at == caption.size() ? c : os::kNoCodePoint;
}

// Why a caption would not draw as written; null when it would.
constexpr const char* CaptionFault(std::string_view caption) {
  if (caption.empty()) return "an empty caption";
  for (std::size_t at = 0; at < caption.size();) {
    const char32_t c = os::NextUtf8(caption, at);
    if (c == os::kNoCodePoint) return "a caption that is no UTF-8";
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return "a control character in a caption";
    if (c == '&') {
      if (at == caption.size() || caption[at] != '&') return "a single '&', which underlines the next letter";
      ++at;
    }
  }
  return nullptr;
}

// Why a face of a character key would not draw or type as written; null when it would.
constexpr const char* CharFaceFault(const TKeyFace& face) {
  if (const char* fault = CaptionFault(face.Caption)) return fault;
  const char32_t c = CharOf(face.Caption);
  if (c == os::kNoCodePoint) return "a character key whose caption is not one character";
  if (c > 0xFFFF) return "a character beyond the 16 bits that OnKey carries";
  if (face.Lower > 0xFFFF || face.Upper > 0xFFFF) return "a case of the character beyond the 16 bits of OnKey";
  // Past Latin-1 a letter's other case is what its face writes; it must still type the caption's.
  // A small letter may type itself alone: a Shift face that gives it, as Italian è gives é.
  const bool smallAlone = UpperOf(c) != c && face.Lower == c && face.Upper == c;
  if (c > 0xFF ? face.Lower != c && face.Upper != c
               : (face.Lower != LowerOf(c) || face.Upper != UpperOf(c)) && !smallAlone)
    return "typed characters other than the caption's own character in its two cases";
  return nullptr;
}

// Why a key would not draw or type as written; null when it would.
constexpr const char* KeyFault(const TKeyDesc& key) {
  switch (key.Click) {
    case TKeyClick::Char:
      if (const char* fault = CharFaceFault(key.Plain)) return fault;
      return CharFaceFault(key.Shifted);
    case TKeyClick::Shift:
      if (key.Special != skLeftShift && key.Special != skRightShift) return "a Shift key that reports another key";
      break;
    case TKeyClick::Function:
      if (key.Special < skEscape) return "a function-row key that reports no function key";
      break;
    case TKeyClick::Special:
    case TKeyClick::Caps:
    case TKeyClick::Page: break;
  }
  if (const char* fault = CaptionFault(key.Plain.Caption)) return fault;
  return CaptionFault(key.Shifted.Caption);
}

// ---- What a caption types ----

// What a character key types, worked out from the caption its button shows whenever that caption
// is set: the caption's first character, in its lower and its upper case. Only a to z and A to Z
// change case, so a caption a program gives a key types as it reads ("é" types é, shifted
// too). The countries' letters are written as capitals, like every letter caption, and type their
// small letter unshifted, as they always have: a caption that is one of the key's own faces takes
// the two cases that face writes (Face("Ä", U'ä', U'Ä')). The face and not a Unicode
// case table, because the key set is where each such pair is written and checked, and what every
// key of every set types stays exactly what its faces say. None (Types false) for an empty caption,
// one that is no UTF-8, or one whose first character needs more than the 16 bits of OnKey: a click
// of such a key is the range fault.
struct TCaptionChar {
  bool Types = false;
  char16_t Lower = 0;
  char16_t Upper = 0;
};

constexpr TCaptionChar CaptionCharOf(const TKeyDesc& key, std::string_view caption) {
  if (caption.empty()) return {};
  if (key.Click == TKeyClick::Char)
    for (const TKeyFace* face : {&key.Plain, &key.Shifted})
      if (caption == face->Caption)
        return {true, static_cast<char16_t>(face->Lower), static_cast<char16_t>(face->Upper)};
  std::size_t at = 0;
  const char32_t c = os::NextUtf8(caption, at);
  if (c > 0xFFFF) return {};  // os::kNoCodePoint among them
  const auto ch = static_cast<char16_t>(c);
  return {true, ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 0x20) : ch,
          ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 0x20) : ch};
}

// ---- Writing keys ----

// The face of a key that types its caption's character; an ASCII letter types both its cases.
consteval TKeyFace Face(std::string_view caption) {
  const char32_t c = CharOf(caption);
  const TKeyFace face{caption, c < 0x80 ? LowerOf(c) : c, c < 0x80 ? UpperOf(c) : c};
  if (CharFaceFault(face) != nullptr) throw "this face would not draw or type as written (see CharFaceFault)";
  return face;
}
// A letter whose other case is not ASCII, both forms written out: Face("Ä", U'ä', U'Ä').
consteval TKeyFace Face(std::string_view caption, char32_t lower, char32_t upper) {
  const TKeyFace face{caption, lower, upper};
  if (CharFaceFault(face) != nullptr) throw "this face would not draw or type as written (see CharFaceFault)";
  return face;
}

// A key that types a character, the same unshifted and shifted.
consteval TKeyDesc CharKey(std::string_view caption, TKeyOptions options = {}) {
  return {.Plain = Face(caption), .Shifted = Face(caption), .Options = options};
}
// A key that reports itself as special under a caption of its own.
consteval TKeyDesc NamedKey(std::string_view caption, TKeyClick click, TSpecialKey special, TLinkedMessages linked = {},
                            TKeyOptions options = {}) {
  const TKeyDesc key{{caption}, {caption}, click, special, linked, options};
  if (KeyFault(key) != nullptr) throw "this key would not draw as written (see KeyFault)";
  return key;
}

// A row of captions, entry n for column n.
template <int N>
using TCaptionTable = rtl::Array<TKeyFace, 1, N>;

template <std::size_t N>
consteval TCaptionTable<static_cast<int>(N)> Captions(const std::array<std::string_view, N>& captions) {
  std::array<TKeyFace, N> faces{};
  for (std::size_t i = 0; i < N; ++i) faces[i] = Face(captions[i]);
  return TCaptionTable<static_cast<int>(N)>(faces);
}
template <std::size_t N>
consteval TCaptionTable<static_cast<int>(N)> Captions(const std::array<TKeyFace, N>& faces) {
  return TCaptionTable<static_cast<int>(N)>(faces);
}

// The character keys of a row: column n shows entry n of plain, and of shifted while shifted.
template <int N>
consteval std::array<TKeyDesc, N> CharKeys(const TCaptionTable<N>& plain, const TCaptionTable<N>& shifted) {
  std::array<TKeyDesc, N> keys{};
  for (int i = 1; i <= N; ++i) keys[static_cast<std::size_t>(i - 1)] = {.Plain = plain[i], .Shifted = shifted[i]};
  return keys;
}
template <int N>
consteval std::array<TKeyDesc, N> CharKeys(const TCaptionTable<N>& fixed) {
  return CharKeys(fixed, fixed);
}

// ---- The caption tables ----

// Letters are capitals in both tables of a pair; the character typed follows shift and caps.
inline constexpr auto KeyRow2 =
    Captions(std::to_array<std::string_view>({"`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="}));
// "&&" shows as one ampersand on the button and types it.
inline constexpr auto KeyRow2Shifted =
    Captions(std::to_array<std::string_view>({"~", "!", "@", "#", "$", "%", "^", "&&", "*", "(", ")", "_", "+"}));
inline constexpr auto KeyRow3 =
    Captions(std::to_array<std::string_view>({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\"}));
inline constexpr auto KeyRow3Shifted =
    Captions(std::to_array<std::string_view>({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "|"}));
inline constexpr auto KeyRow4 =
    Captions(std::to_array<std::string_view>({"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"}));
inline constexpr auto KeyRow4Shifted =
    Captions(std::to_array<std::string_view>({"A", "S", "D", "F", "G", "H", "J", "K", "L", ":", "\""}));
inline constexpr auto KeyRow5 =
    Captions(std::to_array<std::string_view>({"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"}));
inline constexpr auto KeyRow5Shifted =
    Captions(std::to_array<std::string_view>({"Z", "X", "C", "V", "B", "N", "M", "<", ">", "?"}));
// Entry i reports skEscape + (i - 1); only Esc is reached by options.
inline constexpr rtl::Array<TKeyDesc, 1, 13> FunctionKeys{std::to_array<TKeyDesc>({
    NamedKey("Esc", TKeyClick::Function, skEscape, {}, {DisableEscape, HideEscape}),
    NamedKey("F1", TKeyClick::Function, skF1),
    NamedKey("F2", TKeyClick::Function, skF2),
    NamedKey("F3", TKeyClick::Function, skF3),
    NamedKey("F4", TKeyClick::Function, skF4),
    NamedKey("F5", TKeyClick::Function, skF5),
    NamedKey("F6", TKeyClick::Function, skF6),
    NamedKey("F7", TKeyClick::Function, skF7),
    NamedKey("F8", TKeyClick::Function, skF8),
    NamedKey("F9", TKeyClick::Function, skF9),
    NamedKey("F10", TKeyClick::Function, skF10),
    NamedKey("F11", TKeyClick::Function, skF11),
    NamedKey("F12", TKeyClick::Function, skF12),
})};
inline constexpr auto CalcRow1 = Captions(std::to_array<std::string_view>({"/", "*"}));
inline constexpr auto CalcRow2 = Captions(std::to_array<std::string_view>({"7", "8", "9"}));
inline constexpr auto CalcRow3 = Captions(std::to_array<std::string_view>({"4", "5", "6"}));
inline constexpr auto CalcRow4 = Captions(std::to_array<std::string_view>({"1", "2", "3", "-"}));
inline constexpr auto CalcRow5 = Captions(std::to_array<std::string_view>({"0", "."}));
inline constexpr auto NumRow1 = Captions(std::to_array<std::string_view>({"7", "8", "9"}));
inline constexpr auto NumRow2 = Captions(std::to_array<std::string_view>({"4", "5", "6"}));
inline constexpr auto NumRow3 = Captions(std::to_array<std::string_view>({"1", "2", "3"}));
inline constexpr auto NumRow4 = Captions(std::to_array<std::string_view>({"0", "."}));

// The function key a caption names, compared exactly ("Esc", "F1" to "F12"); none for any other.
// Only the set with a function row asks (a "F5" set on a key of any other types its F).
constexpr std::optional<TSpecialKey> FunctionKeyOf(std::string_view caption) {
  for (const TKeyDesc& key : FunctionKeys)
    if (caption == key.Plain.Caption) return key.Special;
  return std::nullopt;
}

constexpr bool FunctionKeysReportTheirOrder() {
  for (int i = FunctionKeys.Low; i <= FunctionKeys.High; ++i)
    if (FunctionKeys[i].Special != skEscape + (i - 1)) return false;
  return skEscape + FunctionKeys.Count - 1 == skF12;
}
static_assert(FunctionKeysReportTheirOrder());
static_assert(BoldShiftIndicator == 16);

// ---- The country typewriters ----
// Each keeps the typewriter's named keys, digits and sizes and puts each key of the country's
// keyboard where the typewriter's key of the same place is, with both its faces: Shift on the
// digit row gives the country's signs, and a letter's key may shift to a sign or to another small
// letter, as it does there (Caps still gives that letter's capital). What the country's keyboard
// gives with AltGr is left out. A dead key, which types nothing alone there, types its accent, or
// gives its place to `<` and `>`, whose key beside the left Shift the grid has no place for.
// Letters whose other case is not ASCII type it; a small letter on a Shift face types itself alone.

// German (QWERTZ): Y and Z swapped, Ü Ö Ä at the ends of the letter rows, ß after the 0; `< >`
// in the place of the accent key after ß, `# '` (beside Ä there) at the end of the top row.
inline constexpr auto GermanRow2 =
    Captions(std::to_array<std::string_view>({"^", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "ß", "<"}));
inline constexpr auto GermanRow2Shifted =
    Captions(std::to_array<std::string_view>({"°", "!", "\"", "§", "$", "%", "&&", "/", "(", ")", "=", "?", ">"}));
inline constexpr auto GermanRow3 =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Z"), Face("U"),
                                      Face("I"), Face("O"), Face("P"), Face("Ü", U'ü', U'Ü'), Face("+"), Face("#")}));
inline constexpr auto GermanRow3Shifted =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Z"), Face("U"),
                                      Face("I"), Face("O"), Face("P"), Face("Ü", U'ü', U'Ü'), Face("*"), Face("'")}));
inline constexpr auto GermanRow4 =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ö", U'ö', U'Ö'), Face("Ä", U'ä', U'Ä')}));
inline constexpr auto GermanRow5 =
    Captions(std::to_array<std::string_view>({"Y", "X", "C", "V", "B", "N", "M", ",", ".", "-"}));
inline constexpr auto GermanRow5Shifted =
    Captions(std::to_array<std::string_view>({"Y", "X", "C", "V", "B", "N", "M", ";", ":", "_"}));
// The bottom row of every other country but France, as Germany's with Z: `, . -`, under Shift `; : _`.
inline constexpr auto EuropeanRow5 =
    Captions(std::to_array<std::string_view>({"Z", "X", "C", "V", "B", "N", "M", ",", ".", "-"}));
inline constexpr auto EuropeanRow5Shifted =
    Captions(std::to_array<std::string_view>({"Z", "X", "C", "V", "B", "N", "M", ";", ":", "_"}));

// French (AZERTY): A and Q, Z and W swapped, M at the end of the middle row's letters and Ù after
// it. The digits are typed without Shift, as a car's house numbers need, and Shift gives what
// AZERTY gives without it: & " ' ( - _; where that is É È Ç or À, which have keys of their own
// here (in the places of `^ $ *` and of `!`), the key's AltGr sign instead (~ ` ^ @). `< >` take the
// place of ², and the bottom row ends as AZERTY's does: `, ; :`, under Shift `? . /`.
inline constexpr auto FrenchRow2 =
    Captions(std::to_array<std::string_view>({"<", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ")", "="}));
inline constexpr auto FrenchRow2Shifted =
    Captions(std::to_array<std::string_view>({">", "&&", "~", "\"", "'", "(", "-", "`", "_", "^", "@", "°", "+"}));
inline constexpr auto FrenchRow3 = Captions(std::to_array<TKeyFace>(
    {Face("A"), Face("Z"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"), Face("I"), Face("O"), Face("P"),
     Face("É", U'é', U'É'), Face("È", U'è', U'È'), Face("Ç", U'ç', U'Ç')}));
inline constexpr auto FrenchRow4 =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("M"), Face("Ù", U'ù', U'Ù')}));
inline constexpr auto FrenchRow5 =
    Captions(std::to_array<TKeyFace>({Face("W"), Face("X"), Face("C"), Face("V"), Face("B"), Face("N"), Face(","),
                                      Face(";"), Face(":"), Face("À", U'à', U'À')}));
inline constexpr auto FrenchRow5Shifted =
    Captions(std::to_array<TKeyFace>({Face("W"), Face("X"), Face("C"), Face("V"), Face("B"), Face("N"), Face("?"),
                                      Face("."), Face("/"), Face("À", U'à', U'À')}));

// Spanish: º ª before the 1, `' ?` and `¡ ¿` after the 0; the dead grave and circumflex after the
// P, `+ *` and Ç after them; Ñ after the L, and `< >` in the place of the dead acute after it.
inline constexpr auto SpanishRow2 =
    Captions(std::to_array<std::string_view>({"º", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "'", "¡"}));
inline constexpr auto SpanishRow2Shifted =
    Captions(std::to_array<std::string_view>({"ª", "!", "\"", "·", "$", "%", "&&", "/", "(", ")", "=", "?", "¿"}));
inline constexpr auto SpanishRow3 =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"),
                                      Face("I"), Face("O"), Face("P"), Face("`"), Face("+"), Face("Ç", U'ç', U'Ç')}));
inline constexpr auto SpanishRow3Shifted =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"),
                                      Face("I"), Face("O"), Face("P"), Face("^"), Face("*"), Face("Ç", U'ç', U'Ç')}));
inline constexpr auto SpanishRow4 =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ñ", U'ñ', U'Ñ'), Face("<")}));
inline constexpr auto SpanishRow4Shifted =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ñ", U'ñ', U'Ñ'), Face(">")}));

// Swedish and Finnish, Danish, Norwegian: one digit row but for the key before the 1 (§ ½, ½ §,
// | §), `+ ?` after the 0 and `< >` in the place of the dead acute; Å after the P, the dead
// diaeresis and circumflex after it and `' *` at the end; the two others after the L.
inline constexpr auto NordicRow2Shifted =
    Captions(std::to_array<std::string_view>({"½", "!", "\"", "#", "¤", "%", "&&", "/", "(", ")", "=", "?", ">"}));
inline constexpr auto SwedishRow2 =
    Captions(std::to_array<std::string_view>({"§", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", "<"}));
inline constexpr auto DanishRow2 =
    Captions(std::to_array<std::string_view>({"½", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", "<"}));
inline constexpr auto DanishRow2Shifted =
    Captions(std::to_array<std::string_view>({"§", "!", "\"", "#", "¤", "%", "&&", "/", "(", ")", "=", "?", ">"}));
inline constexpr auto NorwegianRow2 =
    Captions(std::to_array<std::string_view>({"|", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", "<"}));
inline constexpr auto NordicRow3 =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"),
                                      Face("I"), Face("O"), Face("P"), Face("Å", U'å', U'Å'), Face("¨"), Face("'")}));
inline constexpr auto NordicRow3Shifted =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"),
                                      Face("I"), Face("O"), Face("P"), Face("Å", U'å', U'Å'), Face("^"), Face("*")}));
inline constexpr auto SwedishRow4 =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ö", U'ö', U'Ö'), Face("Ä", U'ä', U'Ä')}));
inline constexpr auto DanishRow4 =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Æ", U'æ', U'Æ'), Face("Ø", U'ø', U'Ø')}));
// Norwegian keyboards have Ø before Æ.
inline constexpr auto NorwegianRow4 =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ø", U'ø', U'Ø'), Face("Æ", U'æ', U'Æ')}));

// Italian: every key of the country's keyboard has its place. Its accented letters shift as
// there (è to é, ò to ç, à to °, ù to §, ì to ^); Caps gives their capitals.
inline constexpr auto ItalianRow2 =
    Captions(std::to_array<TKeyFace>({Face("\\"), Face("1"), Face("2"), Face("3"), Face("4"), Face("5"), Face("6"),
                                      Face("7"), Face("8"), Face("9"), Face("0"), Face("'"), Face("Ì", U'ì', U'Ì')}));
inline constexpr auto ItalianRow2Shifted =
    Captions(std::to_array<std::string_view>({"|", "!", "\"", "£", "$", "%", "&&", "/", "(", ")", "=", "?", "^"}));
inline constexpr auto ItalianRow3 = Captions(
    std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"), Face("I"),
                             Face("O"), Face("P"), Face("È", U'è', U'È'), Face("+"), Face("Ù", U'ù', U'Ù')}));
inline constexpr auto ItalianRow3Shifted =
    Captions(std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"),
                                      Face("I"), Face("O"), Face("P"), Face("é", U'é', U'é'), Face("*"), Face("§")}));
inline constexpr auto ItalianRow4 =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ò", U'ò', U'Ò'), Face("À", U'à', U'À')}));
inline constexpr auto ItalianRow4Shifted =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("ç", U'ç', U'ç'), Face("°")}));

// Portuguese (Portugal): `' ?` and `« »` after the 0, `+ *` after the P and Ã Õ in the places of
// its dead accents, Ç and `º ª` after the L; the other accents come by a long press.
inline constexpr auto PortugueseRow2 =
    Captions(std::to_array<std::string_view>({"\\", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "'", "«"}));
inline constexpr auto PortugueseRow2Shifted =
    Captions(std::to_array<std::string_view>({"|", "!", "\"", "#", "$", "%", "&&", "/", "(", ")", "=", "?", "»"}));
inline constexpr auto PortugueseRow3 = Captions(
    std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"), Face("I"),
                             Face("O"), Face("P"), Face("+"), Face("Ã", U'ã', U'Ã'), Face("Õ", U'õ', U'Õ')}));
inline constexpr auto PortugueseRow3Shifted = Captions(
    std::to_array<TKeyFace>({Face("Q"), Face("W"), Face("E"), Face("R"), Face("T"), Face("Y"), Face("U"), Face("I"),
                             Face("O"), Face("P"), Face("*"), Face("Ã", U'ã', U'Ã'), Face("Õ", U'õ', U'Õ')}));
inline constexpr auto PortugueseRow4 =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ç", U'ç', U'Ç'), Face("º")}));
inline constexpr auto PortugueseRow4Shifted =
    Captions(std::to_array<TKeyFace>({Face("A"), Face("S"), Face("D"), Face("F"), Face("G"), Face("H"), Face("J"),
                                      Face("K"), Face("L"), Face("Ç", U'ç', U'Ç'), Face("ª")}));

// ---- The large car sets ----
// Ten keys across at most, four rows: letters in lower case until shifted, each typing what its
// face shows; the digit page holds the digits and the punctuation of the road and of addresses.
// The layout's other letters come by a long press, not by keys of their own.
inline constexpr auto LargeRow1 =
    Captions(std::to_array<std::string_view>({"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"}));
inline constexpr auto LargeRow1Shifted =
    Captions(std::to_array<std::string_view>({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"}));
inline constexpr auto LargeRow2 =
    Captions(std::to_array<std::string_view>({"a", "s", "d", "f", "g", "h", "j", "k", "l"}));
inline constexpr auto LargeRow2Shifted =
    Captions(std::to_array<std::string_view>({"A", "S", "D", "F", "G", "H", "J", "K", "L"}));
inline constexpr auto LargeRow3 = Captions(std::to_array<std::string_view>({"z", "x", "c", "v", "b", "n", "m"}));
inline constexpr auto LargeRow3Shifted = Captions(std::to_array<std::string_view>({"Z", "X", "C", "V", "B", "N", "M"}));
inline constexpr auto LargeGermanRow1 =
    Captions(std::to_array<std::string_view>({"q", "w", "e", "r", "t", "z", "u", "i", "o", "p"}));
inline constexpr auto LargeGermanRow1Shifted =
    Captions(std::to_array<std::string_view>({"Q", "W", "E", "R", "T", "Z", "U", "I", "O", "P"}));
inline constexpr auto LargeGermanRow3 = Captions(std::to_array<std::string_view>({"y", "x", "c", "v", "b", "n", "m"}));
inline constexpr auto LargeGermanRow3Shifted =
    Captions(std::to_array<std::string_view>({"Y", "X", "C", "V", "B", "N", "M"}));
inline constexpr auto LargeFrenchRow1 =
    Captions(std::to_array<std::string_view>({"a", "z", "e", "r", "t", "y", "u", "i", "o", "p"}));
inline constexpr auto LargeFrenchRow1Shifted =
    Captions(std::to_array<std::string_view>({"A", "Z", "E", "R", "T", "Y", "U", "I", "O", "P"}));
inline constexpr auto LargeFrenchRow2 =
    Captions(std::to_array<std::string_view>({"q", "s", "d", "f", "g", "h", "j", "k", "l", "m"}));
inline constexpr auto LargeFrenchRow2Shifted =
    Captions(std::to_array<std::string_view>({"Q", "S", "D", "F", "G", "H", "J", "K", "L", "M"}));
inline constexpr auto LargeFrenchRow3 = Captions(std::to_array<std::string_view>({"w", "x", "c", "v", "b", "n"}));
inline constexpr auto LargeFrenchRow3Shifted =
    Captions(std::to_array<std::string_view>({"W", "X", "C", "V", "B", "N"}));
inline constexpr auto LargeDigitRow1 =
    Captions(std::to_array<std::string_view>({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}));
// "&&" shows as one ampersand on the button and types it.
inline constexpr auto LargeDigitRow2 =
    Captions(std::to_array<std::string_view>({"-", "/", ":", ";", "(", ")", "&&", "@", "\""}));
inline constexpr auto LargeDigitRow3 = Captions(std::to_array<std::string_view>({"'", "?", "!", "#", "+", "=", "%"}));
inline constexpr auto LargeStops = Captions(std::to_array<std::string_view>({",", "."}));

// ---- The named keys ----

inline constexpr rtl::Array<TKeyDesc, ksTab, ksPlus> SlotKeys{std::to_array<TKeyDesc>({
    NamedKey("Tab", TKeyClick::Special, skTab, {.Char = 9}, {DisableTab, HideTab}),
    NamedKey("Caps", TKeyClick::Caps, skCaps, {}, {DisableCaps, HideCaps}),
    NamedKey("Shift", TKeyClick::Shift, skLeftShift, {}, {DisableLeftShift, HideLeftShift}),
    NamedKey("Shift", TKeyClick::Shift, skRightShift, {}, {DisableRightShift, HideRightShift}),
    NamedKey("Enter", TKeyClick::Special, skEnter, {.Char = 13}, {DisableEnter, HideEnter}),
    // The one key that repeats: a long press on a letter in a car must not type a row of them.
    NamedKey("<---", TKeyClick::Special, skBackspace, {.KeyDown = os::VK_BACK, .Char = 8},
             {.Disable = DisableBackspace, .Hide = HideBackspace, .Repeats = true}),
    CharKey(" ", {DisableSpace, HideSpace}),
    CharKey("+"),
})};

// ---- The grid rows of the key sets ----

template <class T, int N>
constexpr std::span<const T> RowOf(const rtl::Array<T, 1, N>& table) {
  return {table.begin(), table.end()};
}

// One row of the grid: its keys fill columns 1 to Keys.size().
struct TKeyRow {
  int Row;
  std::span<const TKeyDesc> Keys;
  constexpr int Count() const { return static_cast<int>(Keys.size()); }
};

inline constexpr auto TypewriterKeys2 = CharKeys(KeyRow2, KeyRow2Shifted);
inline constexpr auto TypewriterKeys3 = CharKeys(KeyRow3, KeyRow3Shifted);
inline constexpr auto TypewriterKeys4 = CharKeys(KeyRow4, KeyRow4Shifted);
inline constexpr auto TypewriterKeys5 = CharKeys(KeyRow5, KeyRow5Shifted);
inline constexpr auto CalcKeys1 = CharKeys(CalcRow1);
inline constexpr auto CalcKeys2 = CharKeys(CalcRow2);
inline constexpr auto CalcKeys3 = CharKeys(CalcRow3);
inline constexpr auto CalcKeys4 = CharKeys(CalcRow4);
inline constexpr auto CalcKeys5 = CharKeys(CalcRow5);
inline constexpr auto NumKeys1 = CharKeys(NumRow1);
inline constexpr auto NumKeys2 = CharKeys(NumRow2);
inline constexpr auto NumKeys3 = CharKeys(NumRow3);
inline constexpr auto NumKeys4 = CharKeys(NumRow4);

inline constexpr auto GermanKeys2 = CharKeys(GermanRow2, GermanRow2Shifted);
inline constexpr auto GermanKeys3 = CharKeys(GermanRow3, GermanRow3Shifted);
inline constexpr auto GermanKeys4 = CharKeys(GermanRow4);
inline constexpr auto GermanKeys5 = CharKeys(GermanRow5, GermanRow5Shifted);
inline constexpr auto EuropeanKeys5 = CharKeys(EuropeanRow5, EuropeanRow5Shifted);
inline constexpr auto FrenchKeys2 = CharKeys(FrenchRow2, FrenchRow2Shifted);
inline constexpr auto FrenchKeys3 = CharKeys(FrenchRow3);
inline constexpr auto FrenchKeys4 = CharKeys(FrenchRow4);
inline constexpr auto FrenchKeys5 = CharKeys(FrenchRow5, FrenchRow5Shifted);
inline constexpr auto SpanishKeys2 = CharKeys(SpanishRow2, SpanishRow2Shifted);
inline constexpr auto SpanishKeys3 = CharKeys(SpanishRow3, SpanishRow3Shifted);
inline constexpr auto SpanishKeys4 = CharKeys(SpanishRow4, SpanishRow4Shifted);
inline constexpr auto SwedishKeys2 = CharKeys(SwedishRow2, NordicRow2Shifted);
inline constexpr auto DanishKeys2 = CharKeys(DanishRow2, DanishRow2Shifted);
inline constexpr auto NorwegianKeys2 = CharKeys(NorwegianRow2, DanishRow2Shifted);
inline constexpr auto NordicKeys3 = CharKeys(NordicRow3, NordicRow3Shifted);
inline constexpr auto SwedishKeys4 = CharKeys(SwedishRow4);
inline constexpr auto DanishKeys4 = CharKeys(DanishRow4);
inline constexpr auto NorwegianKeys4 = CharKeys(NorwegianRow4);
inline constexpr auto ItalianKeys2 = CharKeys(ItalianRow2, ItalianRow2Shifted);
inline constexpr auto ItalianKeys3 = CharKeys(ItalianRow3, ItalianRow3Shifted);
inline constexpr auto ItalianKeys4 = CharKeys(ItalianRow4, ItalianRow4Shifted);
inline constexpr auto PortugueseKeys2 = CharKeys(PortugueseRow2, PortugueseRow2Shifted);
inline constexpr auto PortugueseKeys3 = CharKeys(PortugueseRow3, PortugueseRow3Shifted);
inline constexpr auto PortugueseKeys4 = CharKeys(PortugueseRow4, PortugueseRow4Shifted);

// The page keys of the large sets, first in their bottom row; the comma and the full stop follow.
inline constexpr TKeyDesc ToDigitPage = NamedKey("123", TKeyClick::Page, skTab);
inline constexpr TKeyDesc ToLetterPage = NamedKey("ABC", TKeyClick::Page, skTab);
inline constexpr std::array LargeLetterKeys4{ToDigitPage, CharKeys(LargeStops)[0], CharKeys(LargeStops)[1]};
inline constexpr std::array LargeDigitKeys4{ToLetterPage, CharKeys(LargeStops)[0], CharKeys(LargeStops)[1]};
inline constexpr auto LargeKeys1 = CharKeys(LargeRow1, LargeRow1Shifted);
inline constexpr auto LargeKeys2 = CharKeys(LargeRow2, LargeRow2Shifted);
inline constexpr auto LargeKeys3 = CharKeys(LargeRow3, LargeRow3Shifted);
inline constexpr auto LargeGermanKeys1 = CharKeys(LargeGermanRow1, LargeGermanRow1Shifted);
inline constexpr auto LargeGermanKeys3 = CharKeys(LargeGermanRow3, LargeGermanRow3Shifted);
inline constexpr auto LargeFrenchKeys1 = CharKeys(LargeFrenchRow1, LargeFrenchRow1Shifted);
inline constexpr auto LargeFrenchKeys2 = CharKeys(LargeFrenchRow2, LargeFrenchRow2Shifted);
inline constexpr auto LargeFrenchKeys3 = CharKeys(LargeFrenchRow3, LargeFrenchRow3Shifted);
inline constexpr auto LargeDigitKeys1 = CharKeys(LargeDigitRow1);
inline constexpr auto LargeDigitKeys2 = CharKeys(LargeDigitRow2);
inline constexpr auto LargeDigitKeys3 = CharKeys(LargeDigitRow3);

inline constexpr std::array AlphaNumericSlots{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace};
inline constexpr std::array CalculatorSlots{ksEnter, ksBackspace, ksPlus};
inline constexpr std::array NumericSlots{ksBackspace};
inline constexpr std::array LargeLetterSlots{ksLeftShift, ksEnter, ksBackspace, ksSpace};
inline constexpr std::array LargeDigitSlots{ksEnter, ksBackspace, ksSpace};

inline constexpr std::array AlphaNumericRows{
    TKeyRow{2, TypewriterKeys2},
    TKeyRow{3, TypewriterKeys3},
    TKeyRow{4, TypewriterKeys4},
    TKeyRow{5, TypewriterKeys5},
};
inline constexpr std::array AlphaNumericFunctionRows{
    TKeyRow{1, RowOf(FunctionKeys)}, AlphaNumericRows[0], AlphaNumericRows[1], AlphaNumericRows[2], AlphaNumericRows[3],
};
// The country typewriters, without a function row, on the typewriter's geometry.
inline constexpr std::array GermanRows{
    TKeyRow{2, GermanKeys2},
    TKeyRow{3, GermanKeys3},
    TKeyRow{4, GermanKeys4},
    TKeyRow{5, GermanKeys5},
};
inline constexpr std::array FrenchRows{
    TKeyRow{2, FrenchKeys2},
    TKeyRow{3, FrenchKeys3},
    TKeyRow{4, FrenchKeys4},
    TKeyRow{5, FrenchKeys5},
};
inline constexpr std::array SpanishRows{
    TKeyRow{2, SpanishKeys2},
    TKeyRow{3, SpanishKeys3},
    TKeyRow{4, SpanishKeys4},
    TKeyRow{5, EuropeanKeys5},
};
inline constexpr std::array SwedishRows{
    TKeyRow{2, SwedishKeys2},
    TKeyRow{3, NordicKeys3},
    TKeyRow{4, SwedishKeys4},
    TKeyRow{5, EuropeanKeys5},
};
inline constexpr std::array DanishRows{
    TKeyRow{2, DanishKeys2},
    TKeyRow{3, NordicKeys3},
    TKeyRow{4, DanishKeys4},
    TKeyRow{5, EuropeanKeys5},
};
inline constexpr std::array NorwegianRows{
    TKeyRow{2, NorwegianKeys2},
    TKeyRow{3, NordicKeys3},
    TKeyRow{4, NorwegianKeys4},
    TKeyRow{5, EuropeanKeys5},
};
inline constexpr std::array ItalianRows{
    TKeyRow{2, ItalianKeys2},
    TKeyRow{3, ItalianKeys3},
    TKeyRow{4, ItalianKeys4},
    TKeyRow{5, EuropeanKeys5},
};
inline constexpr std::array PortugueseRows{
    TKeyRow{2, PortugueseKeys2},
    TKeyRow{3, PortugueseKeys3},
    TKeyRow{4, PortugueseKeys4},
    TKeyRow{5, EuropeanKeys5},
};
inline constexpr std::array CalculatorRows{
    TKeyRow{1, CalcKeys1}, TKeyRow{2, CalcKeys2}, TKeyRow{3, CalcKeys3}, TKeyRow{4, CalcKeys4}, TKeyRow{5, CalcKeys5},
};
inline constexpr std::array NumericRows{
    TKeyRow{1, NumKeys1},
    TKeyRow{2, NumKeys2},
    TKeyRow{3, NumKeys3},
    TKeyRow{4, NumKeys4},
};

inline constexpr std::array LargeRows{
    TKeyRow{1, LargeKeys1},
    TKeyRow{2, LargeKeys2},
    TKeyRow{3, LargeKeys3},
    TKeyRow{4, LargeLetterKeys4},
};
inline constexpr std::array LargeGermanRows{
    TKeyRow{1, LargeGermanKeys1},
    LargeRows[1],
    TKeyRow{3, LargeGermanKeys3},
    LargeRows[3],
};
inline constexpr std::array LargeFrenchRows{
    TKeyRow{1, LargeFrenchKeys1},
    TKeyRow{2, LargeFrenchKeys2},
    TKeyRow{3, LargeFrenchKeys3},
    LargeRows[3],
};
inline constexpr std::array LargeDigitRows{
    TKeyRow{1, LargeDigitKeys1},
    TKeyRow{2, LargeDigitKeys2},
    TKeyRow{3, LargeDigitKeys3},
    TKeyRow{4, LargeDigitKeys4},
};

// One mode's key set, all of it:
// - its size in units: Across unit widths and Down unit heights fill the key area;
// - FunctionRow: the pitch of a function row above the number row, in unit heights (0: none);
// - its buttons: the named keys in order of creation, then the grid rows from the top, placed
//   in that order by SlotRect and CellRect;
// - CaptionsFollowModifiers: the grid takes its captions from the modifier state once the set is
//   laid out; otherwise each key gets its caption when it is made, for good (and has one face);
// - KeysReleaseShift: a click of a key other than Shift and Caps uses up a latched shift;
// - CapsLocksLettersOnly: Caps gives the letters their capitals and leaves every other key of the
//   grid unshifted, as the countries' keyboards do; otherwise Caps shifts the whole grid, as the
//   typewriter does.
// - SettingName: the value of the overlay's Keyboard layout setting that chooses the set, in any
//   case (empty: no value does), and ReadmeLine what README.md's table of layouts says of its
//   letters (the test Documents writes that table from these rows);
// - OtherPage: where its Page key leads (a set without one: itself);
// - LongPress: a long press on a key of the set gives the layout's other letters, when the
//   keyboard has a long press at all.
struct TKeySet {
  TKbMode Mode;
  TUnits Across;
  TUnits Down;
  TUnits FunctionRow = {0, 1};
  std::span<const TKeySlot> Slots;
  std::span<const TKeyRow> Rows;
  TSlotRect SlotRect;
  TCellRect CellRect;
  bool CaptionsFollowModifiers = false;
  bool KeysReleaseShift = false;
  bool CapsLocksLettersOnly = false;
  std::string_view SettingName = {};
  std::string_view ReadmeLine = {};
  std::optional<TKbMode> OtherPage = {};
  bool LongPress = false;
  constexpr bool HasFunctionRow() const { return FunctionRow.Num != 0; }
};

// A new key set: its TKbMode value, a row here, its rectangle functions (KeyGeometry.h) unless it
// reuses some, and its expected shape in the model and geometry tests and in fuzz_keyboard; a
// country also its cases in the layout tests (docs/architecture.md, "Key sets as data").
inline constexpr auto KeySets = std::to_array<TKeySet>({
    {.Mode = kbmAlphaNumeric,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = AlphaNumericRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .SettingName = "us",
     .ReadmeLine = "A–Z, as always"},
    {.Mode = kbmAlphaNumericFunction,
     .Across = {29, 2},
     .Down = {31, 5},
     .FunctionRow = {6, 5},
     .Slots = AlphaNumericSlots,
     .Rows = AlphaNumericFunctionRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true},
    {.Mode = kbmCalculator,
     .Across = {4, 1},
     .Down = {5, 1},
     .Slots = CalculatorSlots,
     .Rows = CalculatorRows,
     .SlotRect = CalculatorSlot,
     .CellRect = PadCell},
    {.Mode = kbmNumeric,
     .Across = {3, 1},
     .Down = {4, 1},
     .Slots = NumericSlots,
     .Rows = NumericRows,
     .SlotRect = NumericSlot,
     .CellRect = PadCell},
    {.Mode = kbmGerman,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = GermanRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "de",
     .ReadmeLine = "QWERTZ (Y and Z swapped), Ü Ö Ä at the ends of the letter rows, ß after the 0; Shift on the digits "
                   "gives `! \" § $ % & / ( ) =` and on ß `?`; `^ °` before the 1, `< >` after ß, `+ *` and `# '` "
                   "after Ü, `, ; . : - _` at the end of the bottom row"},
    {.Mode = kbmFrench,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = FrenchRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "fr",
     .ReadmeLine = "AZERTY (A and Q, Z and W swapped, M at the end of the middle row's letters), É È Ç after P, Ù "
                   "after M, À at the end of the bottom row; the digits without Shift, and with it what AZERTY has "
                   "there without (`& \" ' ( - _`), and `~` `` ` `` `^ @` for é è ç à, which have keys of their own; "
                   "`< >` before the 1, `) °` and `= +` after the 0, `, ; :` (Shift `? . /`) after N"},
    {.Mode = kbmSpanish,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = SpanishRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "es",
     .ReadmeLine = "Ñ after L, Ç at the end of the top row; Shift on the digits gives `! \" · $ % & / ( ) =`; `º ª` "
                   "before the 1, `' ?` and `¡ ¿` after the 0, `` ` ^ `` and `+ *` after P, `< >` after Ñ, `, ; . : - "
                   "_` at the end of the bottom row"},
    {.Mode = kbmSwedish,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = SwedishRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "sv",
     .ReadmeLine = "for Swedish and Finnish: Å after P, Ö Ä after L; Shift on the digits gives `! \" # ¤ % & / ( ) =`; "
                   "`§ ½` before the 1, `+ ?` and `< >` after the 0, `¨ ^` and `' *` after Å, `, ; . : - _` at the end "
                   "of the bottom row"},
    {.Mode = kbmDanish,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = DanishRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "da",
     .ReadmeLine = "Å after P, Æ Ø after L, `½ §` before the 1; the rest as `sv`"},
    {.Mode = kbmNorwegian,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = NorwegianRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "no",
     .ReadmeLine = "Å after P, Ø Æ after L, `\\| §` before the 1; the rest as `sv`"},
    {.Mode = kbmItalian,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = ItalianRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "it",
     .ReadmeLine = "È, `+ *` and Ù after P, Ò À after L, Ì after the 0: Shift gives é ç ° § ^ on È Ò À Ù Ì, Caps their "
                   "capitals; Shift on the digits gives `! \" £ $ % & / ( ) =`; `\\ \\|` before the 1, `' ?` after the "
                   "0, `, ; . : - _` at the end of the bottom row"},
    {.Mode = kbmPortuguese,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = PortugueseRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .SettingName = "pt",
     .ReadmeLine =
         "for Portugal: `+ *` and Ã Õ after P, Ç and `º ª` after L; Shift on the digits gives `! \" # $ % & / ( ) =`; "
         "`\\ \\|` before the 1, `' ?` and `« »` after the 0, `, ; . : - _` at the end of the bottom row"},
    {.Mode = kbmLarge,
     .Across = {10, 1},
     .Down = {4, 1},
     .Slots = LargeLetterSlots,
     .Rows = LargeRows,
     .SlotRect = LargeSlot,
     .CellRect = LargeCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .OtherPage = kbmLargeDigits,
     .LongPress = true},
    {.Mode = kbmLargeDigits,
     .Across = {10, 1},
     .Down = {4, 1},
     .Slots = LargeDigitSlots,
     .Rows = LargeDigitRows,
     .SlotRect = LargeSlot,
     .CellRect = LargeCell,
     .CapsLocksLettersOnly = true,
     .OtherPage = kbmLarge,
     .LongPress = true},
    {.Mode = kbmLargeGerman,
     .Across = {10, 1},
     .Down = {4, 1},
     .Slots = LargeLetterSlots,
     .Rows = LargeGermanRows,
     .SlotRect = LargeSlot,
     .CellRect = LargeCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .OtherPage = kbmLargeGermanDigits,
     .LongPress = true},
    {.Mode = kbmLargeGermanDigits,
     .Across = {10, 1},
     .Down = {4, 1},
     .Slots = LargeDigitSlots,
     .Rows = LargeDigitRows,
     .SlotRect = LargeSlot,
     .CellRect = LargeCell,
     .CapsLocksLettersOnly = true,
     .OtherPage = kbmLargeGerman,
     .LongPress = true},
    {.Mode = kbmLargeFrench,
     .Across = {10, 1},
     .Down = {4, 1},
     .Slots = LargeLetterSlots,
     .Rows = LargeFrenchRows,
     .SlotRect = LargeFrenchSlot,
     .CellRect = LargeFrenchCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CapsLocksLettersOnly = true,
     .OtherPage = kbmLargeFrenchDigits,
     .LongPress = true},
    {.Mode = kbmLargeFrenchDigits,
     .Across = {10, 1},
     .Down = {4, 1},
     .Slots = LargeDigitSlots,
     .Rows = LargeDigitRows,
     .SlotRect = LargeSlot,
     .CellRect = LargeCell,
     .CapsLocksLettersOnly = true,
     .OtherPage = kbmLargeFrench,
     .LongPress = true},
});

// Row n describes mode n, every unit count is positive, every key has its place in the grid, and
// a set whose captions are fixed has keys of one face.
constexpr bool KeySetsFitTheKeyboard() {
  for (std::size_t i = 0; i < KeySets.size(); ++i) {
    const TKeySet& set = KeySets[i];
    if (set.Mode != i || set.Across.Num <= 0 || set.Across.Den <= 0 || set.Down.Num <= 0 || set.Down.Den <= 0 ||
        set.FunctionRow.Num < 0 || set.FunctionRow.Den <= 0)
      return false;
    for (const TKeyRow& row : set.Rows) {
      if (row.Row < 1 || row.Row > TKeyboard::TKeyGrid::RowCount || row.Count() > TKeyboard::TKeyGrid::ColCount)
        return false;
      if (!set.CaptionsFollowModifiers)
        for (const TKeyDesc& key : row.Keys)
          if (key.Shifted.Caption != key.Plain.Caption || key.Shifted.Lower != key.Plain.Lower ||
              key.Shifted.Upper != key.Plain.Upper)
            return false;
    }
  }
  return true;
}
static_assert(KeySetsFitTheKeyboard());

// No two sets answer to one setting value, and every set a value chooses says what it holds.
constexpr bool SettingNamesAreDistinct() {
  for (std::size_t i = 0; i < KeySets.size(); ++i) {
    if (KeySets[i].SettingName.empty()) continue;
    if (KeySets[i].ReadmeLine.empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (rtl::SameText(KeySets[i].SettingName, KeySets[j].SettingName)) return false;
  }
  return true;
}
static_assert(SettingNamesAreDistinct());

// Every set with a Page key names its other page, and that page leads back.
constexpr bool PagesLeadBack() {
  for (const TKeySet& set : KeySets) {
    bool hasPageKey = false;
    for (const TKeyRow& row : set.Rows)
      for (const TKeyDesc& key : row.Keys) hasPageKey = hasPageKey || key.Click == TKeyClick::Page;
    if (hasPageKey != set.OtherPage.has_value()) return false;
    if (set.OtherPage && (*set.OtherPage >= KeySets.size() || KeySets[*set.OtherPage].OtherPage != set.Mode))
      return false;
  }
  return true;
}
static_assert(PagesLeadBack());

// Every key of every set, named and grid keys alike, draws and types as written (KeyFault).
constexpr bool EveryKeyIsAsWritten() {
  for (const TKeySet& set : KeySets) {
    for (TKeySlot slot : set.Slots)
      if (KeyFault(SlotKeys[slot]) != nullptr) return false;
    for (const TKeyRow& row : set.Rows)
      for (const TKeyDesc& key : row.Keys)
        if (KeyFault(key) != nullptr) return false;
  }
  return true;
}
static_assert(EveryKeyIsAsWritten());

// The key set of a mode; null for a value that names none, which carries no keys at all.
constexpr const TKeySet* KeySetOf(TKbMode mode) { return mode < KeySets.size() ? &KeySets[mode] : nullptr; }

}  // namespace keyboard
