// Settings files, read as the platform's profile API reads them. Values come as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "gui/Classes.h"

namespace gui {

class TIniFile : public TObject {
 public:
  // No settings file is this large; one that is, is not read at all.
  static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

  // Nothing is read yet; a missing file is no error.
  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

  const std::string& FileName() const { return FFileName; }

  // The value as the profile API gives it, at most 2047 characters; a missing file, section or
  // key gives the default, a present empty value the empty text. A file of ASCII only goes to the
  // profile API itself. One with other letters is read here by the same rules, in the encoding
  // it is saved in: UTF-8 or UTF-16 by its byte-order mark, else UTF-8 when all of it is that
  // (Notepad saves so), else the system's ANSI code page, which is how the profile API takes it.
  // So at any size up to kMaxFileBytes; a larger file gives every default.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
  // "0x" or "0X" before more text reads as "$"; what does not parse gives the default.
  std::int32_t ReadInteger(const std::string& section, const std::string& ident, std::int32_t defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;
  // Whether the file is larger than kMaxFileBytes, so that nothing of it was read.
  bool TooLarge() const;

 private:
  // The file's text as UTF-8 when it has more than ASCII, nullopt when it is ASCII, too large or
  // cannot be read; looked at once, when the first value is asked for.
  const std::optional<std::string>& Text() const;

  std::string FFileName;
  mutable bool FLooked = false;
  mutable std::optional<std::string> FText;
  mutable bool FTooLarge = false;
};

}  // namespace gui
