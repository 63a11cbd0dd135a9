#!/usr/bin/env bash
# zarn-video-services list on a served machine: with a machine serving the
# machine root, the program boots none of its own but attaches, and the
# video library lists the served machine's video interface through it (a
# machine of FireWire units only: tools/machines/video-firewire.machine).
set -euo pipefail
machine=$1
video=$2
description=$3
root=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then "$machine" stop >/dev/null 2>&1 || true; wait "$server" || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
export ZARN_ROOT=$root
fifo=$root/out
mkfifo "$fifo"
"$machine" serve --machine "$description" >"$fifo" &
server=$!
exec 3<"$fifo"
ready=""
while read -r line <&3; do
  case $line in "zarn-machine: serving "*) ready=yes; break ;; esac
done
[ "$ready" = yes ] || { echo "the machine never served"; exit 1; }
# The interface's driver starts when Plug and Play has found it: the
# program is started once it has.
started=""
for _ in $(seq 1 500); do
  if "$machine" status | grep -q 'ZARNFWVideo, started'; then started=yes; break; fi
done
[ "$started" = yes ] || { echo "the video interface's driver never started"; "$machine" status; exit 1; }
listed=$("$video" list)
echo "$listed"
expected="ZARN Quiven4 | Quiven4 | 36 | firewire
1 video service(s) on the machine serving $root"
[ "$(tail -n 2 <<<"$listed")" = "$expected" ] || { echo "not the served machine's services"; exit 1; }
# The program detached: the machine serves no program now.
status=$("$machine" status)
grep -q '^programs 0$' <<<"$status" || { echo "a program is left on the machine"; echo "$status"; exit 1; }
"$machine" stop
wait "$server" || { echo "serve ended with $?"; exit 1; }
server=""
echo "zarn-video-services list on a served machine: ok"
