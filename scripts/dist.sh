#!/usr/bin/env bash
# Writes the release packages into dist/: the Windows installer and zip, the Debian package and the Linux
# tarball, with SHA256SUMS. The files come from the two builds (make build, make windows) and are laid out
# by the install rules (packaging/CMakeLists.txt); the version is the project's, from the Linux build.
# Usage: dist.sh [BUILD_DIR [WINDOWS_DIR]]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
windows="$(cd "${2:-$root/build-windows}" && pwd)"
out="$root/dist"
packaging="$root/packaging"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "dist: no project version in $build/CMakeCache.txt" >&2; exit 1; }
for f in "$build/packaging/doc/velsa-denoise.1" "$build/packaging/doc/velsa-denoise-mic.1" \
         "$build/packaging/doc/manual.html"; do
  [ -f "$f" ] || { echo "dist: $f is missing (help2man and pandoc: scripts/setup.sh dist)" >&2; exit 1; }
done
bundle="Velsa De-Noise.vst3"
windows_module="$windows/$bundle/Contents/x86_64-win/$bundle"
[ -f "$windows_module" ] && [ -f "$windows/bin/velsa-denoise.exe" ] ||
  { echo "dist: the Windows build is missing in $windows (make windows)" >&2; exit 1; }

# Every file dated at the last commit, so that the same tree gives the same packages.
export SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)"
export TZ=UTC LC_ALL=C.UTF-8
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/Velsa-De-Noise-* "$out"/velsa-de-noise_* "$out/SHA256SUMS"
settle() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# The licence texts of Velsa De-Noise and of everything the build puts into its files, from Debian's own
# copyright files: on Linux JUCE and the embedded font; on Windows also the static libraries and the
# compiler's runtime. (On Linux the other libraries are the system's.)
licences() { # platform, folder
  local dir="$2"
  mkdir -p "$dir"
  cp "$root/LICENSE" "$dir/Velsa De-Noise.txt"
  cp "$root/.deps/juce/usr/share/doc/juce-modules-source/copyright" "$dir/JUCE.txt"
  cp /usr/share/doc/fonts-inter/copyright "$dir/Inter font.txt"
  if [ "$1" = windows ]; then
    cp /usr/share/doc/libz-mingw-w64-dev/copyright "$dir/zlib.txt"
    cp "$windows/deps/src/libpng1.6/debian/copyright" "$dir/libpng.txt"
    cp "$windows/deps/src/libjpeg-turbo/debian/copyright" "$dir/libjpeg-turbo.txt"
    cp "$windows/deps/src/libsndfile/debian/copyright" "$dir/libsndfile.txt"
    cp "$windows/deps/src/libogg/debian/copyright" "$dir/libogg.txt"
    cp "$windows/deps/src/libvorbis/debian/copyright" "$dir/libvorbis.txt"
    cp "$windows/deps/src/flac/debian/copyright" "$dir/libFLAC.txt"
    cp "$windows/deps/src/opus/debian/copyright" "$dir/libopus.txt"
    cp "$windows/deps/src/mpg123/debian/copyright" "$dir/mpg123.txt"
    cp "$windows/deps/src/lame/debian/copyright" "$dir/LAME.txt"
    cp "$windows/deps/src/libsoxr/debian/copyright" "$dir/libsoxr.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dir/GCC runtime.txt"
    cp /usr/share/doc/mingw-w64-common/copyright "$dir/MinGW-w64 runtime.txt"
  fi
}
crlf() { sed -e 's/$/\r/' "$1" > "$2"; }

# ---- Linux: the install rules into a staging root, stripped.
stage="$work/deb"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
lv2="$stage/usr/lib/lv2/velsa-de-noise.lv2"
for f in "$stage/usr/bin/velsa-denoise" "$stage/usr/lib/vst3/$bundle/Contents/x86_64-linux/Velsa De-Noise.so" \
         "$lv2/velsa-de-noise-lv2.so" "$lv2/velsa-de-noise-lv2-ui.so"; do
  strip --remove-section=.comment --remove-section=.note "$f"
done
doc="$stage/usr/share/doc/velsa-de-noise"
gzip -9n "$stage/usr/share/man/man1/velsa-denoise.1" "$stage/usr/share/man/man1/velsa-denoise-mic.1"
cp "$packaging/debian/copyright" "$doc/copyright"
gzip -9n < "$packaging/debian/changelog" > "$doc/changelog.gz"
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/usr/bin/velsa-denoise" "$stage/usr/bin/velsa-denoise-mic"

# Depends: what dpkg-shlibdeps finds the binaries linking, in a scratch source tree of its own.
mkdir -p "$work/shlibs/debian"
printf 'Source: velsa-de-noise\n\nPackage: velsa-de-noise\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
depends="$(cd "$work/shlibs" && dpkg-shlibdeps -O "-e$stage/usr/bin/velsa-denoise" \
  "-e$stage/usr/lib/vst3/$bundle/Contents/x86_64-linux/Velsa De-Noise.so" "-e$lv2/velsa-de-noise-lv2.so" \
  "-e$lv2/velsa-de-noise-lv2-ui.so" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "dist: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f | sort | xargs -d '\n' md5sum) > "$stage/DEBIAN/md5sums"
size="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$packaging/debian/control.in" > "$stage/DEBIAN/control"
settle "$stage"
deb="$out/velsa-de-noise_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null

# ---- Linux tarball: the same files in one folder, with install.sh.
name="Velsa-De-Noise-$version-linux-x86_64"
tree="$work/tar/$name"
mkdir -p "$tree"
cp -R "$stage/usr/lib/vst3/$bundle" "$tree/"
cp -R "$lv2" "$tree/"
cp "$stage/usr/bin/velsa-denoise" "$stage/usr/bin/velsa-denoise-mic" "$tree/"
gunzip -c "$stage/usr/share/man/man1/velsa-denoise.1.gz" > "$tree/velsa-denoise.1"
gunzip -c "$stage/usr/share/man/man1/velsa-denoise-mic.1.gz" > "$tree/velsa-denoise-mic.1"
cp "$build/packaging/doc/manual.html" "$tree/"
cp "$packaging/linux/install.sh" "$tree/"
sed "s/@VERSION@/$version/" "$packaging/linux/README.txt" > "$tree/README.txt"
licences linux "$tree/licenses"
find "$tree" -type d -exec chmod 755 {} +
find "$tree" -type f -exec chmod 644 {} +
chmod 755 "$tree/velsa-denoise" "$tree/velsa-denoise-mic" "$tree/install.sh"
settle "$work/tar"
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$work/tar" -cf - "$name" | gzip -9n > "$out/$name.tar.gz"

# ---- Windows: the files for Program Files, beside the bundle.
strip="x86_64-w64-mingw32-strip"
wstage="$work/windows"
program="$wstage/program"
mkdir -p "$wstage/$bundle/Contents/x86_64-win" "$program"
"$strip" -o "$wstage/$bundle/Contents/x86_64-win/$bundle" "$windows_module"
"$strip" -o "$program/velsa-denoise.exe" "$windows/bin/velsa-denoise.exe"
cp "$build/packaging/doc/manual.html" "$program/"
licences windows "$program/licenses"
for f in "$program/licenses"/*.txt; do crlf "$f" "$f.crlf" && mv "$f.crlf" "$f"; done

# The installer lists its files one by one, so that the uninstaller removes exactly those.
win() { printf '%s' "$1" | tr / '\\'; }
: > "$wstage/files.nsh"
: > "$wstage/uninstall-files.nsh"
while read -r rel; do
  dir="$(dirname "$rel")"
  [ "$dir" = . ] && dir="" || dir="\\$(win "$dir")"
  printf 'SetOutPath "$INSTDIR%s"\nFile "%s"\n' "$dir" "$program/$rel" >> "$wstage/files.nsh"
  printf 'Delete "$INSTDIR\\%s"\n' "$(win "$rel")" >> "$wstage/uninstall-files.nsh"
done < <(cd "$program" && find . -type f | sed 's|^\./||' | sort)
printf 'SetOutPath "$INSTDIR"\n' >> "$wstage/files.nsh"
while read -r rel; do
  printf 'RMDir "$INSTDIR\\%s"\n' "$(win "$rel")" >> "$wstage/uninstall-files.nsh"
done < <(cd "$program" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r)
setup="$out/Velsa-De-Noise-$version-windows-x64-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DOUTFILE=$setup" "-DSTAGE=$wstage" \
  "$packaging/windows/installer.nsi" >/dev/null

name="Velsa-De-Noise-$version-windows-x64"
tree="$work/zip/$name"
mkdir -p "$tree"
cp -R "$wstage/$bundle" "$tree/"
cp -R "$program/." "$tree/"
sed "s/@VERSION@/$version/" "$packaging/windows/README.txt" > "$work/readme" && crlf "$work/readme" "$tree/README.txt"
settle "$work/zip"
(cd "$work/zip" && find "$name" -print | sort | zip -X -q -9 "$out/$name.zip" -@)

(cd "$out" && sha256sum -- *.exe *.zip *.deb *.tar.gz > SHA256SUMS)
echo "dist: wrote into $out:"
(cd "$out" && ls -1 -- *.exe *.zip *.deb *.tar.gz SHA256SUMS | sed 's/^/  /')
