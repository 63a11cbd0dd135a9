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
. "$(dirname "$0")/serving.sh"
trap 'serving_cleanup; rm -rf "$root"' EXIT
export ZARN_ROOT=$root
serve_machine "$machine" --machine "$description"
# The interface's driver starts when Plug and Play has found it: the
# program is started once it has.
serve_wait_started ZARNFWVideo
listed=$("$video" list)
echo "$listed"
expected="ZARN Quiven4 | Quiven4 | 36 | firewire
1 video service(s) on the machine serving $root"
[ "$(tail -n 2 <<<"$listed")" = "$expected" ] || { echo "not the served machine's services"; exit 1; }
# The program detached: the machine serves no program now.
status=$("$machine" status)
grep -q '^programs 0$' <<<"$status" || { echo "a program is left on the machine"; echo "$status"; exit 1; }
stop_machine
echo "zarn-video-services list on a served machine: ok"
