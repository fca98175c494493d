#!/usr/bin/env bash
# Tests the release packages in dist/ the way their users install them: the Windows installer under Wine in
# a fresh prefix of its own, the Debian package with dpkg-deb and lintian, the tarball's install.sh in a
# home folder of its own, and `make install` into a staging root. Every archive must list exactly what it
# should.
# Usage: test-dist.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
dist="$root/dist"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
work="$(mktemp -d)"
failures=0
fail() { echo "test-dist: FAILED: $*" >&2; failures=$((failures + 1)); }
check() { # description, command...
  local what="$1"
  shift
  if "$@"; then echo "test-dist: ok: $what"; else fail "$what"; fi
}
# Holds when the file lists the lines of the second, in any order, and nothing else.
same_list() { diff <(sort "$1") <(sort "$2") >&2; }
contains() { grep -qF -- "$2" "$1" || { echo "missing: $2" >&2; return 1; }; }

setup="Velsa-De-Noise-$version-windows-x64-setup.exe"
zip="Velsa-De-Noise-$version-windows-x64.zip"
deb="velsa-de-noise_${version}_amd64.deb"
tarball="Velsa-De-Noise-$version-linux-x86_64.tar.gz"
for f in "$setup" "$zip" "$deb" "$tarball" SHA256SUMS; do
  [ -f "$dist/$f" ] || { echo "test-dist: $dist/$f is missing (make dist)" >&2; exit 1; }
done
check "SHA256SUMS holds every package and each one matches" \
  bash -c "cd '$dist' && sha256sum --quiet -c SHA256SUMS && [ \$(wc -l < SHA256SUMS) -eq 4 ]"

# A short recording to run through each installed tool: one second of speech-like noise at 48 kHz.
sox -R -n -r 48000 -b 16 -c 1 "$work/take.wav" synth 1 pinknoise vol 0.1 2>/dev/null
bundle="Velsa De-Noise.vst3"
lv2_files=(velsa-de-noise.lv2/manifest.ttl velsa-de-noise.lv2/velsa-de-noise.ttl velsa-de-noise.lv2/velsa-de-noise-lv2.so
           velsa-de-noise.lv2/velsa-de-noise-lv2-ui.so)
# lv2ls with only `folder` on the LV2 path lists both plug-ins.
lv2_finds() { # folder
  local listed
  listed="$(LV2_PATH="$1" lv2ls)"
  grep -qx urn:orvane:velsa-de-noise:mono <<<"$listed" && grep -qx urn:orvane:velsa-de-noise:stereo <<<"$listed"
}
licences_linux=("licenses/Inter font.txt" "licenses/JUCE.txt" "licenses/Velsa De-Noise.txt")
licences_windows=("${licences_linux[@]}" "licenses/GCC runtime.txt" "licenses/MinGW-w64 runtime.txt"
                  "licenses/libjpeg-turbo.txt" "licenses/libpng.txt" "licenses/zlib.txt" "licenses/libsndfile.txt"
                  "licenses/libogg.txt" "licenses/libvorbis.txt" "licenses/libFLAC.txt" "licenses/libopus.txt"
                  "licenses/mpg123.txt" "licenses/LAME.txt" "licenses/libsoxr.txt")

# ---- The Debian package.
dpkg-deb --contents "$dist/$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
  grep -v '/$' > "$work/deb-files"
printf '%s\n' "./usr/bin/velsa-denoise" ./usr/bin/velsa-denoise-mic \
  "./usr/lib/vst3/$bundle/Contents/x86_64-linux/Velsa De-Noise.so" \
  ./usr/share/doc/velsa-de-noise/changelog.gz ./usr/share/doc/velsa-de-noise/copyright \
  ./usr/share/doc/velsa-de-noise/manual.html ./usr/share/man/man1/velsa-denoise.1.gz \
  ./usr/share/man/man1/velsa-denoise-mic.1.gz > "$work/deb-expected"
printf './usr/lib/lv2/%s\n' "${lv2_files[@]}" >> "$work/deb-expected"
check "the .deb holds exactly the bundles, the tools, their man pages and the documents" \
  same_list "$work/deb-files" "$work/deb-expected"
dpkg-deb --info "$dist/$deb" > "$work/deb-info"
check "the .deb's control names the package, version, architecture and library dependencies" bash -c "
  grep -q '^ Package: velsa-de-noise$' '$work/deb-info' && grep -q '^ Version: $version$' '$work/deb-info' &&
  grep -q '^ Architecture: amd64$' '$work/deb-info' && grep -q '^ Depends: .*libc6 (>= ' '$work/deb-info' &&
  grep -q '^ Depends: .*libsndfile1' '$work/deb-info' && grep -q '^ Depends: .*libx11-6' '$work/deb-info'"
check "lintian finds no error in the .deb" lintian --fail-on error "$dist/$deb"
mkdir -p "$work/debroot"
dpkg-deb -x "$dist/$deb" "$work/debroot"
"$work/debroot/usr/bin/velsa-denoise" --info > "$work/deb-tool" 2>&1 || true
check "the unpacked tool loads the unpacked bundle" \
  contains "$work/deb-tool" "module: $work/debroot/usr/lib/vst3/$bundle/Contents/x86_64-linux/Velsa De-Noise.so"
check "... and de-noises a file with it" \
  "$work/debroot/usr/bin/velsa-denoise" -q -m talk -r 80 "$work/take.wav" "$work/deb-take.wav"
check "the .deb's LV2 bundle in /usr/lib/lv2 is found by lv2ls" lv2_finds "$work/debroot/usr/lib/lv2"
check "the unpacked velsa-denoise-mic answers --help" "$work/debroot/usr/bin/velsa-denoise-mic" --help

# ---- The tarball, through its install.sh into a home folder of its own.
tar -tzf "$dist/$tarball" | grep -v '/$' > "$work/tar-files"
name="Velsa-De-Noise-$version-linux-x86_64"
printf "$name/%s\n" README.txt install.sh manual.html velsa-denoise velsa-denoise.1 velsa-denoise-mic \
  velsa-denoise-mic.1 "$bundle/Contents/x86_64-linux/Velsa De-Noise.so" "${lv2_files[@]}" "${licences_linux[@]}" \
  > "$work/tar-expected"
check "the tarball holds exactly the bundles, the tools, install.sh and the documents" \
  same_list "$work/tar-files" "$work/tar-expected"
mkdir -p "$work/unpacked" "$work/home"
tar -xzf "$dist/$tarball" -C "$work/unpacked"
HOME="$work/home" PATH="/usr/bin:/bin" "$work/unpacked/$name/install.sh" >/dev/null
(cd "$work/home" && find . -type f | sort) > "$work/home-files"
printf '%s\n' "./.local/bin/velsa-denoise" ./.local/bin/velsa-denoise-mic "./.local/share/man/man1/velsa-denoise.1" \
  ./.local/share/man/man1/velsa-denoise-mic.1 "./.vst3/$bundle/Contents/x86_64-linux/Velsa De-Noise.so" \
  > "$work/home-expected"
printf './.lv2/%s\n' "${lv2_files[@]}" >> "$work/home-expected"
check "install.sh puts the bundles in ~/.vst3 and ~/.lv2, the tools in ~/.local/bin and the man pages beside" \
  same_list "$work/home-files" "$work/home-expected"
HOME="$work/home" "$work/home/.local/bin/velsa-denoise" --info > "$work/home-tool" 2>&1 || true
check "the installed tool finds the bundle in ~/.vst3" \
  contains "$work/home-tool" "module: $work/home/.vst3/$bundle/Contents/x86_64-linux/Velsa De-Noise.so"
check "... and de-noises a file with it" \
  env HOME="$work/home" "$work/home/.local/bin/velsa-denoise" -q -m sing "$work/take.wav" "$work/home-take.wav"
check "lv2ls finds the LV2 plug-ins in ~/.lv2" lv2_finds "$work/home/.lv2"
check "... and lv2apply de-noises a file with one" \
  env LV2_PATH="$work/home/.lv2" lv2apply -i "$work/take.wav" -o "$work/home-lv2.wav" -c denoise_mode 0 \
  urn:orvane:velsa-de-noise:mono
HOME="$work/home" "$work/unpacked/$name/install.sh" --uninstall >/dev/null
check "install.sh --uninstall leaves the home folder as it was" bash -c "[ -z \"\$(ls -A '$work/home')\" ]"

# ---- make install, with PREFIX and DESTDIR.
make -C "$root" --no-print-directory install BUILD_DIR="$build" PREFIX=/opt/velsa DESTDIR="$work/staged" >/dev/null
(cd "$work/staged" && find . -type f | sort) > "$work/staged-files"
printf '%s\n' ./opt/velsa/bin/velsa-denoise ./opt/velsa/bin/velsa-denoise-mic \
  "./opt/velsa/lib/vst3/$bundle/Contents/x86_64-linux/Velsa De-Noise.so" \
  ./opt/velsa/share/doc/velsa-de-noise/manual.html ./opt/velsa/share/man/man1/velsa-denoise.1 \
  ./opt/velsa/share/man/man1/velsa-denoise-mic.1 > "$work/staged-expected"
printf './opt/velsa/lib/lv2/%s\n' "${lv2_files[@]}" >> "$work/staged-expected"
check "make install puts the bundles, the tools, the man pages and the manual below DESTDIR/PREFIX" \
  same_list "$work/staged-files" "$work/staged-expected"
"$work/staged/opt/velsa/bin/velsa-denoise" --info > "$work/staged-tool" 2>&1 || true
check "the tool installed there finds the bundle below its prefix" \
  contains "$work/staged-tool" "module: $work/staged/opt/velsa/lib/vst3/$bundle"

# ---- The zip.
unzip -Z1 "$dist/$zip" | grep -v '/$' > "$work/zip-files"
name="Velsa-De-Noise-$version-windows-x64"
printf "$name/%s\n" README.txt manual.html velsa-denoise.exe "$bundle/Contents/x86_64-win/$bundle" \
  "${licences_windows[@]}" > "$work/zip-expected"
check "the zip holds exactly the bundle, the tool and the documents" same_list "$work/zip-files" "$work/zip-expected"

# ---- The installer, under Wine in a fresh prefix of its own.
source "$root/scripts/wine-session.sh"
wine_session test-dist "$work/prefix" "$work/x11"
trap 'wine_session_stop; rm -rf "$work"' EXIT
drive="$WINEPREFIX/drive_c"
program="$drive/Program Files/Velsa De-Noise"
common="$drive/Program Files/Common Files/VST3"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velsa De-Noise'
run_setup() { "${wine[@]}" "$dist/$setup" /S </dev/null >/dev/null 2>&1; }
installed_files() {
  { (cd "$program" 2>/dev/null && find . -type f | sed 's|^\./|program/|')
    (cd "$common" 2>/dev/null && find . -type f | sed 's|^\./|common/|'); } | sort
}
query() { "${wine[@]}" reg query "$key" /reg:64 </dev/null 2>/dev/null | tr -d '\r'; }

mkdir -p "$common/Another Plug-in.vst3"
echo "someone else's" > "$common/Another Plug-in.vst3/keep.txt"
run_setup
installed_files > "$work/installed"
{ printf 'program/%s\n' Uninstall.exe manual.html velsa-denoise.exe "${licences_windows[@]}"
  printf 'common/%s\n' "$bundle/Contents/x86_64-win/$bundle" "Another Plug-in.vst3/keep.txt"; } > "$work/installed-expected"
check "/S installs the bundle into Common Files\\VST3 and the tool, manual and licences into Program Files" \
  same_list "$work/installed" "$work/installed-expected"
"${wine[@]}" 'C:\Program Files\Velsa De-Noise\velsa-denoise.exe' --info </dev/null > "$work/win-tool" 2>&1 || true
check "the installed tool loads the installed module" \
  contains "$work/win-tool" 'module: C:\Program Files\Common Files\VST3\Velsa De-Noise.vst3\Contents\x86_64-win\Velsa De-Noise.vst3'
check "... an instance of its class" contains "$work/win-tool" 'class 0: "Velsa De-Noise", category "Audio Module Class"'
cp "$work/take.wav" "$drive/take.wav"
"${wine[@]}" 'C:\Program Files\Velsa De-Noise\velsa-denoise.exe' -q -m talk -r 80 'C:\take.wav' 'C:\clean.wav' \
  </dev/null >/dev/null 2>&1 || true
check "... and de-noises a file with it" bash -c "[ \"\$(soxi -s '$drive/clean.wav' 2>/dev/null)\" = 48000 ]"
query > "$work/key"
for field in "DisplayName    REG_SZ    Velsa De-Noise" "DisplayVersion    REG_SZ    $version" \
  "Publisher    REG_SZ    Orvane" 'InstallLocation    REG_SZ    C:\Program Files\Velsa De-Noise' \
  'UninstallString    REG_SZ    "C:\Program Files\Velsa De-Noise\Uninstall.exe"' \
  'QuietUninstallString    REG_SZ    "C:\Program Files\Velsa De-Noise\Uninstall.exe" /S' \
  "NoModify    REG_DWORD    0x1" "NoRepair    REG_DWORD    0x1" "EstimatedSize    REG_DWORD    0x"; do
  check "the Uninstall key holds $field" contains "$work/key" "$field"
done
size_kb=$(( $(du -sk "$program" | cut -f1) + $(du -sk "$common/$bundle" | cut -f1) ))
estimated=$(( $(sed -n 's/.*EstimatedSize    REG_DWORD    //p' "$work/key") ))
check "EstimatedSize is the installed size in KB ($estimated against $size_kb)" \
  bash -c "[ $estimated -gt $((size_kb * 9 / 10)) ] && [ $estimated -lt $((size_kb * 11 / 10 + 8)) ]"

# Installing again replaces the files in place.
echo stale > "$program/velsa-denoise.exe"
run_setup
installed_files > "$work/reinstalled"
check "a second install over it leaves the same files" same_list "$work/reinstalled" "$work/installed-expected"
check "... with the tool replaced" cmp -s "$program/velsa-denoise.exe" <(unzip -p "$dist/$zip" "$name/velsa-denoise.exe")

# The uninstaller takes away exactly what was installed, and the key.
echo "mine" > "$program/notes.txt"
"${wine[@]}" 'C:\Program Files\Velsa De-Noise\Uninstall.exe' /S </dev/null >/dev/null 2>&1 || true
# The uninstaller runs on from a copy of itself, so that it can remove its own file: wait for its last step.
for _ in $(seq 120); do
  [ ! -e "$program/Uninstall.exe" ] && ! query | grep -q DisplayName && break
  sleep 0.5
done
sleep 1
installed_files > "$work/left"
printf '%s\n' program/notes.txt "common/Another Plug-in.vst3/keep.txt" > "$work/left-expected"
check "the uninstaller with /S removes every installed file and nothing else" same_list "$work/left" "$work/left-expected"
check "... and the bundle's folder" bash -c "[ ! -e '$common/$bundle' ]"
if query | grep -q DisplayName; then fail "the Uninstall key is still there"; else echo "test-dist: ok: ... and the Uninstall key"; fi

if [ "$failures" -gt 0 ]; then
  echo "test-dist: $failures checks failed" >&2
  exit 1
fi
echo "test-dist: every package installs and works as its users install it"
