# Every target links kolvex_warnings, so warnings and sanitizers are set in one place.
add_library(kolvex_warnings INTERFACE)
target_compile_options(kolvex_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  -Werror=return-type -Werror=format-security)
if(KOLVEX_SANITIZE)
  target_compile_options(kolvex_warnings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kolvex_warnings INTERFACE -fsanitize=address,undefined)
endif()
