# Sanitizer builds (clang): GLYPHS_SANITIZE builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer; GLYPHS_TSAN under ThreadSanitizer (the program's thread and the
# terminal device's frame thread); GLYPHS_FUZZ adds libFuzzer's coverage instrumentation for the
# fuzz targets. Any report ends the process with an error, so a test or fuzz run cannot pass over
# one (ThreadSanitizer's needs TSAN_OPTIONS=halt_on_error=1, which `make test-tsan` sets).
option(GLYPHS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(GLYPHS_TSAN "Build with ThreadSanitizer" OFF)
option(GLYPHS_FUZZ "Build the libFuzzer targets (clang), sanitized" OFF)

if(GLYPHS_TSAN AND (GLYPHS_SANITIZE OR GLYPHS_FUZZ))
  message(FATAL_ERROR "GLYPHS_TSAN cannot be combined with AddressSanitizer builds")
endif()
if(GLYPHS_TSAN)
  set(GLYPHS_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${GLYPHS_SANITIZER_FLAGS})
  add_link_options(${GLYPHS_SANITIZER_FLAGS})
endif()

if(GLYPHS_SANITIZE OR GLYPHS_FUZZ)
  set(GLYPHS_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${GLYPHS_SANITIZER_FLAGS})
  add_link_options(${GLYPHS_SANITIZER_FLAGS})
endif()
if(GLYPHS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "GLYPHS_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
