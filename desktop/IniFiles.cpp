#include "desktop/IniFiles.h"

#include <algorithm>
#include <array>

#include "os/ProfileText.h"
#include "os/Unicode.h"
#include "os/desktop/DesktopApi.h"
#include "rtl/Rtl.h"

namespace gui {

namespace {

// The profile API's buffer, and what the program reads into it.
constexpr std::size_t kValueChars = 2047;

bool IsAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Text never passes empty bytes, because IsAscii holds for them. A failed conversion yields empty
// text, so lookups then find no key.
std::string Utf8OfAnsi(const std::string& bytes) {
  const int size = static_cast<int>(bytes.size());
  std::u16string wide(bytes.size(), u'\0');  // a byte a character at most
  const int n = os::Desktop().MultiByteToWideChar(os::CP_ACP, 0, bytes.data(), size, wide.data(), size);
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return os::Utf8Of(wide);
}

// The first kValueChars UTF-16 units of a UTF-8 text, no character cut in two.
std::string FirstValueChars(std::string value) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t from = at;
    const char32_t cp = os::NextUtf8(value, at);
    // Code points from 0x10000 up take a surrogate pair: after 2046 units such a character would
    // make 2048, so the cut falls before it.
    units += cp != os::kNoCodePoint && cp >= 0x10000 ? 2 : 1;
    if (units > kValueChars) {
      value.resize(from);
      break;
    }
  }
  return value;
}

}  // namespace

const std::optional<std::string>& TIniFile::Text() const {
  if (FLooked) return FText;
  FLooked = true;
  std::string bytes;
  switch (os::Desktop().ReadWholeFile(os::Utf16Of(FFileName).c_str(), kMaxFileBytes, &bytes)) {
    case os::FileRead::None: return FText;  // the profile API gives every default, as for no file
    case os::FileRead::TooLarge: FTooLarge = true; return FText;
    case os::FileRead::Read: break;
  }
  if (IsAscii(bytes)) return FText;
  if (std::optional<std::u16string> marked = os::Utf16OfMarkedText(bytes))
    FText = os::Utf8Of(*marked);
  else if (os::IsUtf8(bytes))
    FText = std::move(bytes);
  else
    FText = Utf8OfAnsi(bytes);
  return FText;
}

bool TIniFile::TooLarge() const {
  Text();
  return FTooLarge;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  if (const std::optional<std::string>& text = Text())
    return FirstValueChars(os::FindProfileValue(*text, section, ident).value_or(defaultValue));
  if (FTooLarge) return FirstValueChars(defaultValue);
  std::array<char, kValueChars + 1> buffer{};
  os::DWORD n =
      os::Desktop().GetPrivateProfileStringA(section.c_str(), ident.c_str(), defaultValue.c_str(), buffer.data(),
                                             static_cast<os::DWORD>(buffer.size()), FFileName.c_str());
  if (n >= buffer.size()) n = static_cast<os::DWORD>(buffer.size() - 1);
  return std::string(buffer.data(), n);
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                   std::int32_t defaultValue) const {
  std::string text = ReadString(section, ident, "");
  // For example, "0x1F" becomes "$1F", the Pascal form of hexadecimal.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
  return rtl::StrToIntDef(text, defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
  // Any nonzero number counts as true; a word such as "yes" does not parse and gives the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

}  // namespace gui
