#!/usr/bin/env bash
# Regenerates the manual's pictures in docs/manual/ from the built programs (make build). Intermediate
# pictures go to a temporary folder. Needs Debian's python3 with PIL (python3-pil) for the callouts and the
# side-by-side crops.
#   usage: scripts/manual-pictures/make-pictures.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
frame="$build/bin/velsa-editor-frame"
tool="$build/bin/velsa-denoise"
py=/usr/bin/python3
out="$repo/docs/manual"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The editor with the settings the legend describes: Talk, 80 %, limit 18 dB, expander -45 / -12 dB.
common=(--mode talk --reduction 80 --limit 18 --threshold -45 --range -12 --demo-spectrum)
callouts=(1:36,224 2:238,224:222,224 3:492,300:471,300 4:492,438:471,438 5:112,538 6:432,537
          7:684,283 8:560,246:587,268 9:588,470 9:781,470 10:632,478 11:610,531 12:828,418
          13:872,236 14:1026,313 15:872,383 16:1026,460 17:1030,530 18:1036,72)
"$frame" --theme dark --language en "${common[@]}" "$work/editor-en-dark-raw.png"
"$frame" --theme dark --language zh "${common[@]}" "$work/editor-zh-dark-raw.png"
"$py" "$here/annotate.py" "$work/editor-en-dark-raw.png" "$out/editor-en-dark-numbered.png" 1 "${callouts[@]}"
"$py" "$here/annotate.py" "$work/editor-zh-dark-raw.png" "$out/editor-zh-dark-numbered.png" 1 "${callouts[@]}"
"$frame" --theme light --language en "${common[@]}" "$out/editor-en-light.png"

# The learning status in its three states.
"$frame" --theme dark --language en --mode talk --learn waiting --reduction-db 0 "$work/st-waiting.png"
"$frame" --theme dark --language en --mode talk --learn learning --progress 0.4 --demo-spectrum --reduction-db 0 \
  "$work/st-learning.png"
"$frame" --theme dark --language en --mode talk --learn learned --demo-spectrum "$work/st-learned.png"
"$py" "$here/compose.py" "$out/learn-states.png" \
  "$work/st-waiting.png:44,200,220,46:Waiting (no signal yet)" \
  "$work/st-learning.png:44,200,220,46:Learning (progress bar)" \
  "$work/st-learned.png:44,200,220,46:Learned"

# The spectrum display: the pointer's readout, and the threshold line while THRESHOLD is dragged.
"$frame" --theme dark --language en "${common[@]}" --pointer 330,380 "$work/pointer.png"
"$frame" --theme dark --language en "${common[@]}" --pointer 941,270 --dragging-threshold "$work/dragthr.png"
"$py" "$here/compose.py" "$out/spectrum-readouts.png" \
  "$work/pointer.png:40,240,445,272:Pointer over the display: frequency and reduction" \
  "$work/dragthr.png:40,240,445,272:Dragging THRESHOLD: the threshold line and its value"

# Solo listening.
"$frame" --theme dark --language en "${common[@]}" --solo 1 "$work/solo1.png"
"$frame" --theme dark --language en "${common[@]}" --solo 2 "$work/solo2.png"
"$py" "$here/compose.py" "$out/solo-states.png" \
  "$work/solo1.png:290,206,190,36:Status line while soloing" \
  "$work/solo1.png:855,495,160,70:SOLO on: everything removed" \
  "$work/solo2.png:880,230,140,100:Below-threshold solo on"

# The settings menu (266 x 456 at 100 %).
"$frame" --theme dark --language en --menu "$work/menu-en-dark.png"
"$frame" --theme dark --language zh --menu "$work/menu-zh-dark.png"
"$frame" --theme light --language en --menu --menu-highlight 4 "$work/menu-en-light-hl.png"
"$py" "$here/compose.py" "$out/settings-menu.png" \
  "$work/menu-en-dark.png:0,0,266,456:English, dark theme" \
  "$work/menu-zh-dark.png:0,0,266,456:Simplified Chinese" \
  "$work/menu-en-light-hl.png:0,0,266,456:Light theme, pointer on 100%"

# Two help tooltips: help target 3 (REDUCTION knob) and 7 (Learn button).
"$frame" --theme dark --language en --help-tooltip 3 "$work/help3.png"
"$frame" --theme light --language en --help-tooltip 7 "$work/help7l.png"
size() { "$py" -c "from PIL import Image; i = Image.open('$1'); print(f'{i.width},{i.height}')"; }
"$py" "$here/compose.py" "$out/help-tooltips.png" \
  "$work/help3.png:0,0,$(size "$work/help3.png"):REDUCTION knob (dark theme)" \
  "$work/help7l.png:0,0,$(size "$work/help7l.png"):Learn / Relearn button (light theme)"

# The command-line tool's plot of the example recording.
"$tool" -m talk -r 80 --report --plot "$out/denoise-plot.png" "$repo/examples/noisy-speech.wav" \
  "$work/noisy-speech-clean.wav"
echo "pictures written to $out"
