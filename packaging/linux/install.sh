#!/bin/sh
# Installs Velsa De-Noise from this folder: the plug-in where VST 3 and LV2 hosts look for it, the command-line tools
# and their man pages. For you alone by default; --system for everyone (as root). --uninstall takes away what
# an install put there, and nothing else.
set -eu

usage() {
  cat <<'TEXT'
Usage: ./install.sh [--system] [--uninstall]
Installs Velsa De-Noise:
  the plug-in    ~/.vst3/Velsa De-Noise.vst3       (--system: /usr/local/lib/vst3/)
  as LV2         ~/.lv2/velsa-de-noise.lv2         (--system: /usr/local/lib/lv2/)
  the tools      ~/.local/bin/velsa-denoise        (--system: /usr/local/bin/)
                 ~/.local/bin/velsa-denoise-mic
  man pages      ~/.local/share/man/man1/          (--system: /usr/local/share/man/man1/)
  --uninstall    removes them again
  -h, --help     this text
TEXT
}

system=0
uninstall=0
for arg in "$@"; do
  case "$arg" in
    --system) system=1 ;;
    --uninstall) uninstall=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "install.sh: unknown option $arg (see --help)" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
bundle="Velsa De-Noise.vst3"
lv2bundle="velsa-de-noise.lv2"
if [ "$system" -eq 1 ]; then
  plugins=/usr/local/lib/vst3
  lv2=/usr/local/lib/lv2
  bin=/usr/local/bin
  man=/usr/local/share/man/man1
else
  [ -n "${HOME:-}" ] || { echo "install.sh: HOME is not set" >&2; exit 1; }
  plugins="$HOME/.vst3"
  lv2="$HOME/.lv2"
  bin="$HOME/.local/bin"
  man="$HOME/.local/share/man/man1"
fi

if [ "$uninstall" -eq 1 ]; then
  rm -rf "$plugins/$bundle" "$lv2/$lv2bundle"
  rm -f "$bin/velsa-denoise" "$bin/velsa-denoise-mic" "$man/velsa-denoise.1" "$man/velsa-denoise-mic.1"
  # Folders that are left empty go too: in your home the ones an install makes, in the system the
  # plug-in folders only.
  if [ "$system" -eq 1 ]; then
    rmdir "$plugins" "$lv2" 2>/dev/null || true
  else
    for dir in "$plugins" "$lv2" "$bin" "$man" "$HOME/.local/share/man" "$HOME/.local/share" "$HOME/.local"; do
      rmdir "$dir" 2>/dev/null || true
    done
  fi
  echo "Velsa De-Noise removed from $plugins, $lv2 and $bin."
  exit 0
fi

for b in "$bundle" "$lv2bundle"; do
  [ -d "$here/$b" ] || { echo "install.sh: $here/$b is missing" >&2; exit 1; }
done
mkdir -p "$plugins" "$lv2" "$bin" "$man"
# A copy beside the old one, then a rename: a host never sees half a bundle.
place() { # bundle, folder
  rm -rf "$2/.$1.new"
  cp -R "$here/$1" "$2/.$1.new"
  rm -rf "$2/$1"
  mv "$2/.$1.new" "$2/$1"
}
place "$bundle" "$plugins"
place "$lv2bundle" "$lv2"
for tool in velsa-denoise velsa-denoise-mic; do
  cp "$here/$tool" "$bin/$tool.new"
  chmod 755 "$bin/$tool.new"
  mv "$bin/$tool.new" "$bin/$tool"
  cp "$here/$tool.1" "$man/$tool.1"
done
echo "Velsa De-Noise installed: the plug-in in $plugins and $lv2, velsa-denoise and velsa-denoise-mic in $bin."
echo "Let your host rescan its plug-ins to find it."
case ":${PATH:-}:" in
  *":$bin:"*) ;;
  *) echo "$bin is not on your PATH: run the tool as $bin/velsa-denoise, or add the folder to PATH." ;;
esac
