#include "desktop/IniFiles.h"

#include <array>

#include "os/desktop/DesktopApi.h"
#include "rtl/Rtl.h"

namespace gui {

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  std::array<char, 2048> buffer{};
  os::DWORD n =
      os::Desktop().GetPrivateProfileStringA(section.c_str(), ident.c_str(), defaultValue.c_str(), buffer.data(),
                                             static_cast<os::DWORD>(buffer.size()), FFileName.c_str());
  if (n >= buffer.size()) n = static_cast<os::DWORD>(buffer.size() - 1);
  return std::string(buffer.data(), n);
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                   std::int32_t defaultValue) const {
  std::string text = ReadString(section, ident, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
  return rtl::StrToIntDef(text, defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

}  // namespace gui
