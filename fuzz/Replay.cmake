# The fuzz targets in the ordinary build: each target built as a replay program (ReplayMain.cpp,
# no libFuzzer) with the compiler of the build, and its corpus run once as a test. So what a
# target checks of the tables when it is compiled (every key set's expected shape in
# fuzz_keyboard's kShapes) fails the ordinary build, not only the clang fuzz build, and every
# input the campaigns kept stays a regression test.
#
# Two targets read their input through libFuzzer's FuzzedDataProvider.h, a header that comes with
# clang's run-time; any compiler takes it. Where it is not installed the replays are left out.
file(GLOB provider_dirs /usr/lib/llvm-*/lib/clang/*/include)
find_path(VELTO_FUZZED_DATA_PROVIDER_DIR fuzzer/FuzzedDataProvider.h HINTS ${provider_dirs})
if(NOT VELTO_FUZZED_DATA_PROVIDER_DIR)
  message(STATUS "fuzzer/FuzzedDataProvider.h not found (scripts/require-packages fuzz): no replays of the fuzz corpora")
  return()
endif()
# That folder holds clang's own C headers too, which another compiler must not see: only its
# fuzzer/ is linked into a folder of the build.
set(provider_root ${PROJECT_BINARY_DIR}/fuzz-include)
file(MAKE_DIRECTORY ${provider_root})
file(CREATE_LINK ${VELTO_FUZZED_DATA_PROVIDER_DIR}/fuzzer ${provider_root}/fuzzer SYMBOLIC)
foreach(name fuzz_profile fuzz_settings fuzz_keyboard fuzz_overlay)
  add_executable(${name}_replay ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp)
  target_include_directories(${name}_replay SYSTEM PRIVATE ${provider_root})
  target_link_libraries(${name}_replay PRIVATE velto_test_support velto_app velto_keyboard velto_gui velto_sim velto_os
    velto_rtl velto_warnings)
  add_test(NAME FuzzCorpus.${name} COMMAND ${name}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
  set_tests_properties(FuzzCorpus.${name} PROPERTIES TIMEOUT 600)
endforeach()
