# The fuzz build (ZELK_FUZZ=ON): clang's libFuzzer with the address and undefined-behaviour
# sanitizers. Every library is compiled with coverage instrumentation, so the fuzzer steers by
# what the parsers themselves do; only the targets under tests/fuzz link the fuzzer's main.
# scripts/fuzz, scripts/fuzz-ci and scripts/fuzz-all configure a build folder of its own and
# build only the `fuzz` target, which pulls in just the libraries the targets link.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZELK_FUZZ needs clang (configure with CXX=clang++ CC=clang)")
endif()

# Every fault stops the run, so libFuzzer records the input that caused it.
set(ZELK_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
add_compile_options(${ZELK_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
add_link_options(${ZELK_FUZZ_SANITIZERS})
