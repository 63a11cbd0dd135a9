#!/bin/sh
# zarn-video started with 4 on a machine whose only video device is a PCI
# card (no unit has the audio setup): the card's window is made hidden,
# nothing is shown or closed, and the console ends by itself at its first
# look at the devices, with exit status 0.
set -u
video="$1"
machine="$2"
out=$("$video" --machine "$machine" 4 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "zarn-video ended with status $status"; exit 1; }
echo "$out" | grep -qF 'window "ZARN Video - Sarvex" hidden' || { echo "the card's window was not made hidden"; exit 1; }
echo "$out" | grep -qF 'zarn-video: ended' || { echo "the console did not end by itself"; exit 1; }
if echo "$out" | grep -qE 'closing the windows|x497|box "No Video Device"'; then
  echo "a window was shown, or the card was not found"
  exit 1
fi
