# Sanitizers and the fuzzer's coverage, for every target that uses the core: kolvex_runtime links
# it publicly. Empty unless KOLVEX_SANITIZE, KOLVEX_SANITIZE_THREADS or KOLVEX_FUZZ is on.
add_library(kolvex_instrumentation INTERFACE)
if(KOLVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KOLVEX_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The core is instrumented for coverage as well, so that the fuzzer sees its branches.
  target_compile_options(kolvex_instrumentation INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(KOLVEX_SANITIZE OR KOLVEX_FUZZ)
  target_compile_options(kolvex_instrumentation INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kolvex_instrumentation INTERFACE -fsanitize=address,undefined)
endif()
if(KOLVEX_SANITIZE_THREADS)
  if(KOLVEX_SANITIZE OR KOLVEX_FUZZ)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with the other sanitizers")
  endif()
  target_compile_options(kolvex_instrumentation INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kolvex_instrumentation INTERFACE -fsanitize=thread)
endif()
