#!/usr/bin/env bash
# Builds the static MinGW-w64 libraries the Windows build needs and Debian ships no MinGW build of:
# libpng and libjpeg-turbo from Debian's own source packages (pinned versions, SIMD off), and GoogleTest
# from the sources of libgtest-dev. zlib is Debian's libz-mingw-w64-dev. Everything goes below
# BUILD_DIR/deps; the sources are fetched through a private apt source list and state kept there too,
# so the machine's apt set-up is left as it is.
# Usage: windows-libraries.sh BUILD_DIR [JOBS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"
jobs="${2:-4}"

png_package=libpng1.6
png_version=1.6.39-2+deb12u5
jpeg_package=libjpeg-turbo
jpeg_version=1:2.1.5-2
gtest_source=/usr/src/googletest

deps="$build/deps"
prefix="$deps/prefix"
stamp="$prefix/.built"
wanted="$png_package=$png_version $jpeg_package=$jpeg_version googletest=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo none)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi
rm -rf "$prefix" "$deps/work"
mkdir -p "$prefix" "$deps/work"

# Private apt: deb-src of the machine's own Debian release, with lists and cache below deps/apt.
apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
: > "$apt_dir/sources.list"
python3 "$root/scripts/debian-source-list.py" > "$apt_dir/sources.list.d/debian-src.sources"
apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
# The pinned version, or, once a point release of Debian has replaced it, the release's build of the same
# upstream version (the same library with Debian's later fixes).
pick_version() { # package, pinned version
  local available
  available="$(apt-cache "${apt_private[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p')"
  if grep -qxF "$2" <<<"$available"; then
    echo "$2"
    return
  fi
  local upstream="${2%-*}" v
  for v in $available; do
    if [ "${v%-*}" = "$upstream" ]; then
      echo "windows: $1 $2 is gone from the archive; using $v" >&2
      echo "$v"
      return
    fi
  done
  echo "windows: no $1 source of version $upstream in the archive" >&2
  return 1
}

src="$deps/src"
if [ ! -f "$src/.fetched" ] || [ "$(cat "$src/.fetched")" != "$png_version $jpeg_version" ]; then
  echo "windows: fetching the $png_package and $jpeg_package sources"
  apt-get "${apt_private[@]}" -qq update
  png_fetch="$(pick_version "$png_package" "$png_version")"
  jpeg_fetch="$(pick_version "$jpeg_package" "$jpeg_version")"
  rm -rf "$src"
  mkdir -p "$src/download"
  (cd "$src/download" && apt-get "${apt_private[@]}" -qq source "$png_package=$png_fetch" "$jpeg_package=$jpeg_fetch" \
     >apt.log 2>&1) || { cat "$src/download/apt.log" >&2; exit 1; }
  mv "$src/download/${png_package}-${png_version%-*}" "$src/$png_package"
  jpeg_upstream="${jpeg_version#*:}"
  mv "$src/download/${jpeg_package}-${jpeg_upstream%-*}" "$src/$jpeg_package"
  rm -rf "$src/download"
  echo "$png_version $jpeg_version" > "$src/.fetched"
fi

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
configure() { # source, build folder, cache arguments...
  local s="$1" b="$2"
  shift 2
  cmake -S "$s" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELSA_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" >"$b.log" 2>&1 ||
    { cat "$b.log" >&2; exit 1; }
  cmake --build "$b" -j "$jobs" >>"$b.log" 2>&1 && cmake --install "$b" >>"$b.log" 2>&1 ||
    { tail -50 "$b.log" >&2; exit 1; }
}

echo "windows: building static libpng, libjpeg-turbo and GoogleTest for MinGW-w64"
configure "$src/$png_package" "$deps/work/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
          -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
configure "$src/$jpeg_package" "$deps/work/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
          -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib
# JUCE's image loader reads libjpeg's internal declarations, which Debian's development package also ships.
cp "$src/$jpeg_package/jpegint.h" "$prefix/include/"
configure "$gtest_source" "$deps/work/gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON
echo "$wanted" > "$stamp"
