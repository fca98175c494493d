#!/usr/bin/env bash
# The bundle as Debian's LV2 tools read it: lv2ls lists both plug-ins, lv2info gives their ports in the
# published order, and sord_validate finds the descriptions valid against Debian's LV2 schemas.
# Usage: bundle.sh BUNDLE_DIR
set -euo pipefail
bundle="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ln -s "$bundle" "$work/velsa-de-noise.lv2"
export LV2_PATH="$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

listed="$(lv2ls)"
for uri in urn:orvane:velsa-de-noise:mono urn:orvane:velsa-de-noise:stereo; do
  grep -qx "$uri" <<<"$listed" || fail "lv2ls does not list $uri"
done

controls="noise_reduction voice_sensitivity sfe_threshold sfe_range denoise_mode enabled maximum_reduction relearn latency reduction control notify"
check_ports() { # uri, expected symbols in index order
  local uri="$1" expected="$2" got
  got="$(lv2info "$uri" | sed -n 's/^[[:space:]]*Symbol:[[:space:]]*//p' | tr '\n' ' ' | sed 's/ $//')"
  [ "$got" = "$expected" ] || fail "$uri ports: '$got', expected '$expected'"
}
check_ports urn:orvane:velsa-de-noise:mono "in out $controls"
check_ports urn:orvane:velsa-de-noise:stereo "in_1 in_2 out_1 out_2 $controls"
lv2info urn:orvane:velsa-de-noise:mono | grep -q "Has latency:.*port 10" || fail "the mono latency port is not reported"

# The schemas Debian installs for every LV2 extension, and our descriptions.
if ! out="$(sord_validate /usr/lib/lv2/*.lv2/*.ttl "$bundle"/*.ttl 2>&1)"; then
  fail "sord_validate: $out"
fi
grep -q "Found 0 errors" <<<"$out" || fail "sord_validate: $out"
[ "$failed" = 0 ] && echo "bundle: ok"
exit "$failed"
