# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compiler, its POSIX-threads flavour
# (std::thread and std::mutex need it). Used by the windows preset and by scripts/windows-deps.sh
# for the libraries it compiles.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TUMBO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUMBO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUMBO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TUMBO_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW-w64 tree and from the prefix scripts/windows-deps.sh
# fills, never from the Linux system; programs (the build's tools) come from the Linux system.
get_filename_component(TUMBO_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps/prefix
                       ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${TUMBO_MINGW_TRIPLET} ${TUMBO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime (libgcc, libstdc++ and winpthread) is linked into each program, so a
# .exe runs on Windows and under Wine with no DLL copied beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
