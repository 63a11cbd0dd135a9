#!/bin/sh
# The older consoles' meters on a served machine, as a user meets them:
# `zarn-machine serve` with a Tavrikmk2 (the legacy core device), then again
# with a Lorvak (the Lorvak family's), each fed a -6 dBFS sine on its first
# mixer input; Quorla FX started as a user starts it attaches to the
# machine. A fresh unit's mixer holds every fader at -inf and the console
# sends nothing at sign-in, so the strip meters (post-fader) stay dark:
# four seconds into its run, the first strip's fader is dragged up with the mouse, and
# the screenshots show that strip's meter dark before and lit after.
#
#   check-served-meters.sh <build folder>
set -eu
build="$1"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../tools/serving.sh"
dir=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen
cleanup() {
  serving_cleanup
  [ -n "${ZARN_KEEP_CHECK:-}" ] && echo "kept $dir" || rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "$1"
  [ -z "${2:-}" ] || [ ! -f "$2" ] || tail -40 "$2"
  exit 1
}
for unit in "Tavrikmk2 product=3 unique=0x5A524E0000030001:ZARN TavrikmkII" \
            "Lorvak product=51 unique=0x5A524E0000330001:ZARN Lorvak"; do
  line=${unit%%:*}
  title=${unit#*:}
  name=${line%% *}
  run="$dir/$name"
  mkdir -p "$run/root"
  export ZARN_ROOT="$run/root"
  echo "firewire $line sources=silence,silence,sine:1000:0.5,silence" > "$run/unit.machine"
  serve_machine "$build/tools/zarn-machine" --machine "$run/unit.machine"
  serve_wait_started ZarnFWA64
  "$build/mixer/app/quorla-fx" --capture "$run/shots" --raise-fader 4 --quit-after 12 > "$run/fx.log" 2>&1 ||
    fail "Quorla FX failed with the $name" "$run/fx.log"
  stop_machine
  grep -q "^quorla-fx: attached to the machine serving $ZARN_ROOT\$" "$run/fx.log" ||
    fail "Quorla FX did not attach to the served machine" "$run/fx.log"
  grep -q "^quorla-fx: screenshots of the window \"$title\"" "$run/fx.log" ||
    fail "the $name's console was not in front" "$run/fx.log"
  said=$(grep "^quorla-fx: dragged the first strip's fader up" "$run/fx.log") ||
    fail "the $name's strip fader was not dragged" "$run/fx.log"
  # "... after N screenshot(s); its meter is at X,Y size WxH"
  box=$(echo "$said" | sed -n 's/.*its meter is at \([0-9]*\),\([0-9]*\) size \([0-9]*\)x\([0-9]*\)$/\1 \2 \3 \4/p')
  shots=$(echo "$said" | sed -n 's/.* after \([0-9]*\) screenshot(s);.*/\1/p')
  [ -n "$box" ] && [ -n "$shots" ] || fail "no meter place in: $said"
  # The last shot before the drag (the console up, its fader down) and the
  # last one, three seconds or more after it.
  [ "$shots" -ge 1 ] || fail "the $name's console kept no screenshot before the drag" "$run/fx.log"
  first=$(printf "%s/shots/console-%03d.png" "$run" $((shots - 1)))
  last=$(ls "$run/shots"/console-*.png | tail -1)
  [ -f "$first" ] && [ "$last" != "$first" ] || fail "the $name's console kept too few screenshots" "$run/fx.log"
  # shellcheck disable=SC2086
  before=$(/usr/bin/python3 "$here/meter-pixels.py" "$first" $box) || fail "the screenshot $first did not read"
  # shellcheck disable=SC2086
  after=$(/usr/bin/python3 "$here/meter-pixels.py" "$last" $box) || fail "the screenshot $last did not read"
  # A peak-hold mark may stay from the console's first meter reads: a row
  # or two, never a bar.
  [ "$before" -le 3 ] || fail "the $name's first strip meter was lit ($before rows) with its fader at -inf"
  [ "$after" -ge 40 ] || fail "the $name's first strip meter did not light after its fader went up ($after rows)"
  echo "the $name's first strip meter: $before lit rows with the fader down, $after after it went up"
done
