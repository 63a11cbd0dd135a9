#!/usr/bin/env bash
# The package's programs start each other on a served machine as on
# Windows, through what the machine's package installed: the video
# library's device notice, the editor and Avid plug-ins and the PCI video
# stream driver start the installed ZARN Video (which attaches, finds the
# caller's message in its mailslot and shows the window and page asked
# for), ZARN Video's "Launch ZARN Audio Setup" starts the audio console,
# and the USB interfaces' stream driver starts Quorla FX with its command
# line. Every program that starts is the built one, attached to the same
# machine (zarn-machine status lists it).
#   check-callers.sh <zarn-machine> <package_callers> <machine description>
set -euo pipefail
machine=$1
callers=$2
description=$3
root=$(mktemp -d)
. "$(dirname "$0")/../../serving.sh"
trap 'serving_cleanup; rm -rf "$root"' EXIT
# Nobody answers the consoles' boxes: they are said and answered Cancel.
unset DISPLAY WAYLAND_DISPLAY
export ZARN_ROOT=$root QT_QPA_PLATFORM=offscreen
serve_machine "$machine" --machine "$description"

fail() { echo "$1"; [ -n "${2:-}" ] && cat "$2"; exit 1; }

# The whole package is on the machine, and no device failed to start (the
# video card's bridge is the system's, not the interface driver's).
installed=$("$machine" installed)
if grep -Ev '^installed  ' <<<"$installed" | grep -v '^package: '; then fail "the package is not all installed"; fi
status=$("$machine" status)
if grep -q ', failed$' <<<"$status"; then echo "$status"; fail "a device failed"; fi
grep -q 'PCI\\VEN_524E&DEV_01FF.*(no driver)$' <<<"$status" || { echo "$status"; fail "the video card's bridge got a driver"; }

# One caller after the other; each closes the console it started.
way() {
  log=$root/$1.log
  echo "package_callers $1"
  timeout 120 "$callers" "$1" >"$log" 2>&1 || fail "package_callers $1 ended with $?" "$log"
  if grep -q 'FAILED' "$log"; then fail "package_callers $1 failed a check" "$log"; fi
}
expect() { grep -qE "$2" "$1" || fail "expected: $2" "$1"; }

way notice
expect "$log" '^zarn-video: attached to the machine serving'
# The notice reached the console: it says why the capture was refused and
# shows the unit's window.
expect "$log" '^zarn-video: box "Capture Not Possible"'
expect "$log" '^zarn-video: window "ZARN Video - Quiven4" 701x428'

way premiere
expect "$log" '^zarn-video: window "ZARN Video - Quiven4" 701x428'

way avid
expect "$log" '^zarn-video: window "ZARN Video - Sarvex" [0-9]+x[0-9]+ at .* on the Setup-Page$'

way video-asio
# The card's window comes up on the page of the driver's message, not the
# one the console would open on.
expect "$log" '^zarn-video: window "ZARN Video - Sarvex" [0-9]+x[0-9]+ at .* on the Audio-Page$'

way audio-setup
expect "$log" '^zarn-audio-console: attached to the machine serving'
expect "$log" '^package_callers: ZARN Video ended with 0$'

way usb-asio
# Quorla FX runs on, attached; it says how it was started.
for _ in $(seq 150); do
  grep -q '^quorla-fx: started with "[0-9]* [0-9]* [0-9]*"$' "$log" && break
  sleep 0.2
done
expect "$log" '^quorla-fx: attached to the machine serving'
expect "$log" '^quorla-fx: started with "[0-9]* [0-9]* [0-9]*"$'
status=$("$machine" status)
grep -q 'Quorla FX.exe$' <<<"$status" || { echo "$status"; fail "Quorla FX is not attached to the machine"; }
grep -q 'ZARN Audio Cons' <<<"$status" || { echo "$status"; fail "the audio console is not attached to the machine"; }

stop_machine
echo "the package's callers start the installed programs: ok"
