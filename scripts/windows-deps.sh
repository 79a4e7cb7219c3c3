#!/usr/bin/env bash
# Prepares what the Windows build needs: the MinGW-w64 compiler and Wine from Debian's packages,
# then giflib (from Debian's source package) and GoogleTest (from the googletest package's
# sources) compiled with that compiler into build-windows/deps/prefix, where the toolchain file
# looks for them. What is already built is kept, so a second run returns at once.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

deps=$(pwd)/build-windows/deps
prefix=$deps/prefix
toolchain=$(pwd)/cmake/mingw-w64.cmake
triplet=x86_64-w64-mingw32

# apt-get source reads Debian's source indices, which a fresh system may not list: they are added
# beside its binary entries, for the same mirrors and suites.
ensure_source_entries() {
    if grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/tumbo-deb-src.sources
    else
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list \
            >/etc/apt/sources.list.d/tumbo-deb-src.list
    fi
    apt-get update -qq
}

build_giflib() {
    [ -f "$prefix/lib/libgif.a" ] && return 0
    ensure_source_entries
    rm -rf "$deps/src/giflib"
    mkdir -p "$deps/src/giflib" "$prefix/lib" "$prefix/include"
    if ! (cd "$deps/src/giflib" && apt-get source -qq giflib >../giflib.log 2>&1); then
        cat "$deps/src/giflib.log" >&2
        return 1
    fi
    local source
    source=$(find "$deps/src/giflib" -mindepth 1 -maxdepth 1 -type d -name 'giflib-*')
    # Only the static library: giflib's makefile builds its shared library and tools the Linux way.
    make -s -C "$source" CC="$triplet-gcc-posix" AR="$triplet-ar" libgif.a
    cp "$source/gif_lib.h" "$prefix/include/"
    cp "$source/libgif.a" "$prefix/lib/"
}

build_googletest() {
    [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
    cmake -S /usr/src/googletest -B "$deps/build/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "$deps/build/googletest" -j2 >/dev/null
    cmake --install "$deps/build/googletest" >/dev/null
}

tumbo_ensure_packages "${TUMBO_WINDOWS_PACKAGES[@]}"
build_giflib
build_googletest
