add_library(zm_warnings INTERFACE)
target_compile_options(zm_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(ZM_WERROR)
  target_compile_options(zm_warnings INTERFACE -Werror)
endif()

add_library(zm_sanitize INTERFACE)
if(ZM_SANITIZE)
  target_compile_options(zm_sanitize INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zm_sanitize INTERFACE -fsanitize=address,undefined)
endif()
