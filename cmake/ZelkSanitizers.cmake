# Sanitizer builds of the whole tree (libraries, program, tests) with the compiler at hand,
# each in a build folder of its own: ZELK_ASAN (address and undefined behaviour) and ZELK_TSAN
# (data races). scripts/sanitize needs neither: it runs the tests in the fuzz build folder,
# whose libraries clang builds with address and undefined-behaviour sanitizers already. A report stops the program, so the test fails. The test
# programs carry their sanitizer options in tests/support/TestMain.cpp.
option(ZELK_ASAN "Build with the address and undefined-behaviour sanitizers" OFF)
option(ZELK_TSAN "Build with the thread sanitizer" OFF)
if(ZELK_ASAN AND ZELK_TSAN)
  message(FATAL_ERROR "ZELK_ASAN and ZELK_TSAN cannot be combined; use two build folders")
endif()

if(ZELK_ASAN)
  set(ZELK_SANITIZERS -fsanitize=address,undefined)
elseif(ZELK_TSAN)
  set(ZELK_SANITIZERS -fsanitize=thread)
endif()
if(ZELK_SANITIZERS)
  add_compile_options(${ZELK_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(${ZELK_SANITIZERS})
endif()
