# Flags every part of the browser build shares. No threads: the page then runs from any static
# host, without the cross-origin isolation headers a shared-memory (threaded) build needs, and
# the game's writer and hashing run on the game thread (see src/web/main.cpp).
set(SV_SDL2_TARGET SDL2::SDL2-static)
# The game reads its data with exceptions for errors (JSON, the file system); SDL1's headers and
# JS library stay out.
# (EM_ASM's JavaScript names its arguments $0, $1...)
add_compile_options(-fexceptions -sUSE_SDL=0 -Wno-dollar-in-identifier-extension)
add_link_options(-fexceptions -sUSE_SDL=0)
# Debian's emcc runs its JS optimizer with Debian's acorn, where the machine's node may not look.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
