// A main for the fuzz targets without libFuzzer: runs each input file (or every file of each folder)
// once, in name order. Built with VELTO_FUZZ_REPLAY, it has no coverage counters and no sanitizers,
// so that callgrind sees what an execution costs and nothing else.
//
// usage: <target> [-repeat=N] FILE|FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int repeat = 1;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("-repeat=", 0) == 0) {
      repeat = std::max(1, std::atoi(arg.c_str() + 8));
      continue;
    }
    if (fs::is_directory(arg)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(arg))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.emplace_back(arg);
    }
  }
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (int r = 0; r < repeat; ++r)
    for (const auto& b : bytes) LLVMFuzzerTestOneInput(b.data(), b.size());
  std::printf("%zu inputs run %d times\n", bytes.size(), repeat);
  return 0;
}
