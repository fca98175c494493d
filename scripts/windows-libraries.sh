#!/usr/bin/env bash
# Builds the static MinGW-w64 libraries the Windows build needs and Debian ships no MinGW build of, from
# Debian's own source packages at pinned versions, and GoogleTest from the sources of googletest. zlib is
# Debian's libz-mingw-w64-dev. Everything goes below BUILD_DIR/deps; the sources are fetched through a
# private apt source list and state kept there too, so the machine's apt set-up is left as it is.
#
#   libpng, libjpeg-turbo     images (SIMD off)
#   libsndfile                audio files, with its codecs: libogg, libvorbis (+vorbisenc), libFLAC, libopus,
#                             mpg123 (MP3 reading) and LAME (MP3 writing: libsndfile 1.2 has MPEG only with
#                             both, as Debian's own libsndfile is built)
#   libsoxr                   sample-rate conversion
#
# Every library is built with its plain C code: none of them keeps a SIMD path that it would pick at run time
# from the CPU (the build could test only the one its machine takes). Stack protection and FORTIFY_SOURCE are
# off as in the rest of the Windows build (on this MinGW-w64 they would need libssp linked in).
#
# Linking them (CMake, with cmake/mingw-w64-x86_64.cmake, which points pkg-config at the prefix and asks it
# for the static link lines):
#   pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)   -> PkgConfig::SNDFILE
#   pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)         -> PkgConfig::SOXR
# The programs link with -static (the toolchain's default); the codecs come through sndfile.pc's private
# requirements, and mpg123 adds Windows' own shlwapi. The .pc files name their folder relative to themselves,
# so a copied deps folder works where it lands.
#
# BUILD_DIR/deps/prefix/.built says what the prefix holds: the source versions and the checksum of this
# script and the toolchain file (a changed option rebuilds).
# Usage: windows-libraries.sh BUILD_DIR [JOBS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"
jobs="${2:-4}"

# Debian source package=version, those of Debian 12 (bookworm).
sources=(libpng1.6=1.6.39-2+deb12u5 libjpeg-turbo=1:2.1.5-2 libogg=1.3.5-3 libvorbis=1.3.7-1 flac=1.4.2+ds-2
         opus=1.3.1-3 mpg123=1.31.2-1+deb12u1 lame=3.100-6 libsndfile=1.2.0-1+deb12u1 libsoxr=0.1.3-4)
gtest_source=/usr/src/googletest

deps="$build/deps"
prefix="$deps/prefix"
stamp="$prefix/.built"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
recipe="$(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-16)"
gtest_version="$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo none)"
wanted="${sources[*]} googletest=$gtest_version recipe=$recipe"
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

pinned() { # package
  local s
  for s in "${sources[@]}"; do
    if [ "${s%%=*}" = "$1" ]; then
      echo "${s#*=}"
      return
    fi
  done
  return 1
}
upstream_version() { # Debian version: without epoch and Debian revision
  local v="${1#*:}"
  echo "${v%-*}"
}
# Each package unpacked into src/PACKAGE, with its debian/copyright (which scripts/dist.sh ships).
src="$deps/src"
if [ ! -f "$src/.fetched" ] || [ "$(cat "$src/.fetched")" != "${sources[*]}" ]; then
  echo "windows: fetching the sources of ${sources[*]%%=*}"
  apt-get "${apt_private[@]}" -qq update
  fetch=()
  for s in "${sources[@]}"; do
    version="$(pick_version "${s%%=*}" "${s#*=}")"
    fetch+=("${s%%=*}=$version")
  done
  rm -rf "$src"
  mkdir -p "$src/download"
  (cd "$src/download" && apt-get "${apt_private[@]}" -qq source "${fetch[@]}" >apt.log 2>&1) ||
    { cat "$src/download/apt.log" >&2; exit 1; }
  for s in "${sources[@]}"; do
    mv "$src/download/${s%%=*}-$(upstream_version "${s#*=}")" "$src/${s%%=*}"
  done
  rm -rf "$src/download"
  echo "${sources[*]}" > "$src/.fetched"
fi

# The compilers of cmake/mingw-w64-x86_64.cmake, for the libraries built with their own configure script.
host=x86_64-w64-mingw32
# Only the libraries built here are seen, never the Linux system's.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=

fail() { # log
  tail -50 "$1" >&2
  exit 1
}
configure() { # source, build folder, cache arguments...
  local s="$1" b="$2"
  shift 2
  cmake -S "$s" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELSA_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" \
        >"$b.log" 2>&1 || fail "$b.log"
  cmake --build "$b" -j "$jobs" >>"$b.log" 2>&1 && cmake --install "$b" >>"$b.log" 2>&1 || fail "$b.log"
}
autoconfigure() { # source, build folder, configure arguments...
  local s="$1" b="$2"
  shift 2
  mkdir -p "$b"
  (cd "$b" && "$s/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
     --disable-dependency-tracking CC=$host-gcc-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix \
     CFLAGS=-O2 "$@") >"$b.log" 2>&1 || fail "$b.log"
}
make_in() { # build folder, make arguments...
  local b="$1"
  shift
  make -C "$b" -j "$jobs" "$@" >>"$b.log" 2>&1 || fail "$b.log"
}

echo "windows: building static libpng, libjpeg-turbo and GoogleTest for MinGW-w64"
configure "$src/libpng1.6" "$deps/work/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
          -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
configure "$src/libjpeg-turbo" "$deps/work/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
          -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib
# JUCE's image loader reads libjpeg's internal declarations, which Debian's development package also ships.
cp "$src/libjpeg-turbo/jpegint.h" "$prefix/include/"
configure "$gtest_source" "$deps/work/gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON

echo "windows: building static libsndfile with its codecs, and libsoxr, for MinGW-w64"
configure "$src/libogg" "$deps/work/ogg" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
configure "$src/libvorbis" "$deps/work/vorbis" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
# WITH_ASM off takes out the intrinsics too, which libFLAC chooses from the CPU's features as it runs.
configure "$src/flac" "$deps/work/flac" -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=ON -DWITH_ASM=OFF -DWITH_AVX=OFF \
          -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
          -DINSTALL_MANPAGES=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF
# Plain C: no intrinsics and no run-time CPU detection (its CMake files are incomplete in this release;
# Debian builds it with configure too). Custom modes as in Debian's build. A defined _FORTIFY_SOURCE keeps
# configure from adding its own.
autoconfigure "$src/opus" "$deps/work/opus" --disable-intrinsics --disable-rtcd --disable-asm \
              --disable-stack-protector --disable-doc --disable-extra-programs --enable-custom-modes \
              CFLAGS="-O2 -D_FORTIFY_SOURCE=0"
make_in "$deps/work/opus" install
# generic_fpu: the portable floating-point decoder alone, with no CPU dispatch. (The dithering variant only
# changes 16-bit output; libsndfile has mpg123 decode to float.) Only the library is built and installed.
autoconfigure "$src/mpg123" "$deps/work/mpg123" --with-cpu=generic_fpu --disable-modules --with-audio=dummy \
              --with-default-audio=dummy --disable-network
make_in "$deps/work/mpg123" src/libmpg123/libmpg123.la
make_in "$deps/work/mpg123" install-libLTLIBRARIES install-nodist_includeHEADERS install-includeHEADERS \
        install-pkgconfigDATA lib_LTLIBRARIES=src/libmpg123/libmpg123.la \
        nodist_include_HEADERS=src/libmpg123/mpg123.h include_HEADERS=src/libmpg123/fmt123.h \
        pkgconfig_DATA=libmpg123.pc
# LAME's SSE routines are reached only through its nasm CPU check, and there is no nasm here: its C code runs.
# No front end and no decoder (mpg123 reads). Debian's patches to its build files (a .pc file, -msse on i386)
# take effect only with autoreconf, which neither this library needs.
autoconfigure "$src/lame" "$deps/work/lame" --disable-frontend --disable-decoder --disable-gtktest \
              --disable-analyzer-hooks
make_in "$deps/work/lame/libmp3lame" install
make_in "$deps/work/lame/include" install
# MPEG needs both mpg123 and LAME; the static FLAC's declarations want FLAC__NO_DLL. Without the programs,
# tests and sqlite regression tool.
configure "$src/libsndfile" "$deps/work/sndfile" -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=ON \
          -DENABLE_MPEG=ON -DENABLE_EXPERIMENTAL=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
          -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
# The plain C engines only: the "S" ones are soxr's SIMD, chosen from the CPU as it runs.
configure "$src/libsoxr" "$deps/work/soxr" -DBUILD_SHARED_LIBS=OFF -DWITH_CR32S=OFF -DWITH_CR64S=OFF \
          -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_DEV_TRACE=OFF
# soxr writes its .pc file everywhere but on Windows; this is the one it writes elsewhere.
cat > "$prefix/lib/pkgconfig/soxr.pc" <<EOF
Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(upstream_version "$(pinned libsoxr)")
Libs: -L$prefix/lib -lsoxr
Cflags: -I$prefix/include
EOF

# libtool's records name the build folder; nothing reads them.
rm -f "$prefix"/lib/*.la
# Relocatable .pc files: the prefix is where they are.
sed -i "s|$prefix|\${pcfiledir}/../..|g" "$prefix"/lib/pkgconfig/*.pc
echo "$wanted" > "$stamp"
