#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building, testing and the demo.
# Idempotent and quiet when everything is already there.
# Usage: setup.sh            the Linux build
#        setup.sh windows    also the MinGW-w64 cross build (make windows)
#        setup.sh wine       also Wine and Xvfb, which run the Windows build's tests (make test-windows)
#        setup.sh dist       also the tools that make the release packages (make dist)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# fontconfig-config provides /etc/fonts/fonts.conf, from which the renderer's font scan learns the font folders.
# Xlib with its extensions carries the editor inside Linux hosts; the X11 tests run it on a private Xvfb and
# drive it with XTest. The LV2 bundle builds on Debian's LV2 headers; its tests read it with lilv's tools
# (lv2ls, lv2info, lv2apply), validate it with sord_validate and host it through liblilv. PipeWire (the
# daemon, its filter chain and pw-cli, pw-link, pw-cat) runs the de-noised microphone and its tests on a
# private daemon. MPFR gives the maths test its correctly rounded references.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev
          libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libsndfile1-dev libsoxr-dev
          libx11-dev libxext-dev libxtst-dev xvfb
          lv2-dev lilv-utils liblilv-dev sordi pipewire pipewire-bin
          fontconfig-config fonts-inter fonts-wqy-microhei fonts-droid-fallback espeak-ng sox python3 clang libclang-rt-14-dev
          clang-format)
case "${1:-}" in
  "") ;;
  # The posix thread model: the win32 one has no std::thread or std::mutex. googletest holds the sources the
  # cross build compiles; dpkg-dev unpacks the Debian source packages of the libraries that
  # scripts/windows-libraries.sh builds.
  windows) packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest dpkg-dev) ;;
  # Xvfb gives the editor's real windows a private display; Wine's X11 driver loads the X libraries listed.
  wine) packages+=(wine64 xvfb xauth libxrender1 libxi6 libxrandr2 libxcomposite1 libxcursor1 libxfixes3
                   libxinerama1) ;;
  # The release packages (make dist): the installer's compiler, the Debian package tools, the man page and
  # the manual's HTML.
  dist) packages+=(nsis lintian help2man pandoc fakeroot dpkg-dev zip unzip) ;;
  *) echo "setup: unknown part '$1' (windows, wine or dist)" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The benchmark's peers, two other de-noisers run on the same audio (bench/peers), never linked into the
# product: asked for apart from the rest.
bench_peers=(libspeexdsp-dev libwebrtc-audio-processing-dev)
missing_peers=()
for p in "${bench_peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_peers+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq >/dev/null
    apt_updated=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Only what the package lists offer: a release without a peer just loses that comparison, without an
# update of the lists on every build.
available_peers=()
for p in "${missing_peers[@]}"; do
  if apt-cache show "$p" >/dev/null 2>&1; then available_peers+=("$p"); else echo "setup: benchmark peer $p not offered here, skipped"; fi
done
if [ "${#available_peers[@]}" -gt 0 ]; then
  echo "setup: installing benchmark peers ${available_peers[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${available_peers[@]}" >/dev/null \
    || echo "setup: benchmark peers not installed; bench_peers skips them"
fi

# JUCE module sources, unpacked from Debian's two packages into the tree (the
# package itself would pull in a desktop's worth of GUI development packages).
juce_version="7.0.5+ds-1"
juce_dir="$root/.deps/juce"
if [ ! -f "$juce_dir/usr/share/juce/modules/juce_core/juce_core.h" ] || \
   [ "$(cat "$juce_dir/VERSION" 2>/dev/null)" != "$juce_version" ]; then
  echo "setup: fetching JUCE module sources $juce_version"
  apt_update
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  chmod 755 "$tmp"
  (cd "$tmp" && apt-get download -qq "juce-modules-source=$juce_version" "juce-modules-source-data=$juce_version" 2>/dev/null)
  rm -rf "$juce_dir"
  mkdir -p "$juce_dir"
  for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$juce_dir"; done
  echo "$juce_version" > "$juce_dir/VERSION"
fi
