// profile_probe: what our simulated desktop's settings reader answers for one key of a file, in
// the form wctl's "ini" prints for Windows' own profile API, so that the end-to-end tests can
// hold the two side by side.
//
// usage: profile_probe FILE SECTION KEY DEFAULT
// prints: len=N value=<the bytes in hex>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/Profile.h"

namespace {

// The overlay reads every value into 2048 bytes, the terminating zero included.
constexpr std::size_t kBufferSize = 2048;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: profile_probe FILE SECTION KEY DEFAULT\n", stderr);
    return 2;
  }
  std::string file;
  // A missing file reads like an empty one: every key takes its default.
  if (std::ifstream in(argv[1], std::ios::binary); in)
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string value = sim::FindProfileValue(file, argv[2], argv[3]).value_or(argv[4]);
  if (value.size() > kBufferSize - 1) value.resize(kBufferSize - 1);

  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : value) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  std::printf("len=%zu value=%s\n", value.size(), hex.c_str());
  return 0;
}
