// Settings files, read through the platform's profile API.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Classes.h"

namespace gui {

class TIniFile : public TObject {
 public:
  // Nothing is read yet; a missing file is no error.
  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

  const std::string& FileName() const { return FFileName; }

  // The value as the profile API gives it, at most 2047 characters; a missing file, section or
  // key gives the default, a present empty value the empty text.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
  // "0x" or "0X" before more text reads as "$"; what does not parse gives the default.
  std::int32_t ReadInteger(const std::string& section, const std::string& ident, std::int32_t defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;

 private:
  std::string FFileName;
};

}  // namespace gui
