#!/usr/bin/env bash
# A card in its firmware updater, updated from ZARN Video as a user does it
# on a served machine: the console started from its installed place offers
# Update (the machine's package holds the card's firmware image), a click on
# Update and OK in its window drive the video library's updater through its
# states while Close is greyed, the window ends on the finished message
# with Close enabled again, and the card's flash then holds the image: the
# library's updater, run again, finds the card's firmware current.
#   check-firmware-update.sh <zarn-machine> <zarn-video-services> <machine description>
set -euo pipefail
machine=$1
services=$2
description=$3
root=$(mktemp -d)
. "$(dirname "$0")/../../tools/serving.sh"
trap 'serving_cleanup; rm -rf "$root"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export ZARN_ROOT=$root QT_QPA_PLATFORM=offscreen
serve_machine "$machine" --machine "$description"

fail() { echo "$1"; cat "$root/console.log"; exit 1; }
"$machine" installed | grep -q '^installed  image  Sarvex firmware image  C:\\Program Files (x86)\\ZARN\\Video\\ZARN Video\\Resources\\Sarvex_FullImageRun.bin$' ||
  { "$machine" installed; echo "the card's firmware image is not installed"; exit 1; }

console="$root/drive_c/Program Files (x86)/ZARN/Video/ZARN Video.exe"
[ -x "$console" ] || { echo "ZARN Video is not installed"; exit 1; }
timeout 120 "$console" --update-firmware 1 >"$root/console.log" 2>&1 || fail "ZARN Video ended with $?"
cat "$root/console.log"
# The line numbers of what the window showed, in order.
at() { grep -n -m 1 -E "$1" "$root/console.log" | cut -d: -f1; }
offered=$(at '^zarn-video: the firmware window offers Update; clicking it$')
confirmed=$(at '^zarn-video: box "Update Firmware": .* \(answered OK\)$')
greyed=$(at '^zarn-video: Close is greyed$')
writing=$(at '^zarn-video: the firmware window says: .*Writing')
verifying=$(at '^zarn-video: the firmware window says: .*Verifying')
finished=$(at '^zarn-video: the firmware window says: The Sarvex now holds firmware')
enabled=$(at '^zarn-video: Close is enabled$')
ended=$(at '^zarn-video: the firmware update ended$')
for step in offered confirmed greyed writing verifying finished enabled ended; do
  [ -n "${!step}" ] || fail "the window never showed the step \"$step\""
done
[ "$offered" -lt "$confirmed" ] && [ "$confirmed" -lt "$greyed" ] && [ "$confirmed" -lt "$writing" ] &&
  [ "$greyed" -lt "$verifying" ] && [ "$writing" -lt "$verifying" ] && [ "$verifying" -lt "$finished" ] &&
  [ "$finished" -le "$enabled" ] && [ "$enabled" -lt "$ended" ] || fail "the window's steps came out of order"
# Close stays greyed until the update is over.
[ "$(sed -n "${greyed},${finished}p" "$root/console.log" | grep -c 'Close is enabled')" = 0 ] ||
  fail "Close was enabled while the update ran"
grep -q '^zarn-video: ended$' "$root/console.log" || fail "the console did not end"

# The flash holds the image: the updater finds nothing to write.
again=$("$services" update --device Sarvex 2>&1) || { echo "$again"; echo "the second update ended with $?"; exit 1; }
echo "$again"
grep -q '^run 1: states 1 6$' <<<"$again" || { echo "the card's flash does not hold the image"; exit 1; }
stop_machine
echo "firmware update from the console: ok"
