# Debian packages the build, the package and the tests need; sourced by scripts/test,
# scripts/run and scripts/package.
TUMBO_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgif-dev
    libxcb1-dev libxcb-shape0-dev libpng-dev)
# Building the Debian package and checking it.
TUMBO_PACKAGE_PACKAGES=(dpkg-dev debhelper fakeroot lintian desktop-file-utils appstream man-db)
TUMBO_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
    clang-format clang-tidy g++-mingw-w64-x86-64-posix xvfb xauth openbox tint2 xdotool x11-utils x11-xserver-utils
    imagemagick gdk-pixbuf-tests fonts-wqy-microhei python3 lxqt-panel xrestop libxcb-res0
    # Other window managers and compositing managers the outline is read back under.
    xfwm4 picom xcompmgr
    # Wayland compositors with XWayland, and what reads their screens.
    xwayland sway swaybg grim weston kwin-wayland mutter pipewire wireplumber
    gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base python3-dbus python3-gi
    dbus-daemon)
# The Windows build, cross-compiled with MinGW-w64 and tested under Wine (scripts/windows-deps.sh):
# dpkg-dev unpacks giflib's source package, googletest brings the sources compiled for Windows,
# python3 packs the icon set into the program's icon and reads the installer's shortcut in its
# check, nsis makes the installer (scripts/package-windows), osslsigncode signs it and the
# programs when a certificate is given and verifies the signatures in the check, which makes its
# throw-away certificate with openssl, and the installer's check plays the installed pet on an
# Xvfb and waits for its window with xwininfo.
TUMBO_WINDOWS_PACKAGES=(cmake ninja-build make dpkg-dev g++-mingw-w64-x86-64-posix wine wine64
    googletest python3 nsis osslsigncode openssl x11-utils
    # The desktop the program's end-to-end tests and the installer's check run it on under Wine.
    xvfb xauth openbox tint2 xdotool x11-xserver-utils)

# Installs what is missing of the packages given, or says how to when not root.
tumbo_ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
