#!/usr/bin/env bash
# check-run.sh BUILD: the main job as a user starts it (scripts/run on the
# tree as built, without a display): the machine it serves and the console
# attached to it both run on the machine root, what the run writes (the
# machine's log) lands in that root and nothing of it in the build folder,
# which the tests share, and the machine stops when the console ends.
set -euo pipefail
build=$1
source_root=$(cd "$(dirname "$0")/.." && pwd)
machine=$build/tools/zarn-machine
work=$(mktemp -d)
export ZARN_ROOT=$work/root
cleanup() {
  "$machine" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-run: $*"; exit 1; }

touch "$work/before"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen ZARN_RUN_BUILT=1 ZARN_BUILD_DIR=$build
status=0
out=$("$source_root/scripts/run" --quit-after 1 2>&1) || status=$?
echo "$out"
[ "$status" = 0 ] || fail "scripts/run ended with $status"
grep -qF "zarn-machine: serving $ZARN_ROOT/machine.sock" <<<"$out" || fail "the machine did not serve the root"
grep -qF "quorla-fx: attached to the machine serving $ZARN_ROOT" <<<"$out" || fail "the console did not attach"
grep -qF "quorla-fx: choosing File > Quit" <<<"$out" || fail "the console did not quit as a user would"
grep -qF "zarn-machine: the machine stopped" "$ZARN_ROOT/zarn-machine.log" 2>/dev/null ||
  fail "the machine root holds no whole machine log"
written=$(find "$build" -maxdepth 1 \( -name zarn-machine.log -o -name quorla-fx-capture \) -newer "$work/before")
[ -z "$written" ] || fail "the run wrote into the build folder: $written"
if "$machine" status >/dev/null 2>&1; then fail "the machine still serves the root after the console ended"; fi
echo "check-run: the main job ran on $ZARN_ROOT and left the build folder alone"
