# The compiler's warnings, for every target: kolvex_runtime links it publicly, so every target
# that uses the core gets them too.
add_library(kolvex_warnings INTERFACE)
target_compile_options(kolvex_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  -Werror=return-type -Werror=format-security)
