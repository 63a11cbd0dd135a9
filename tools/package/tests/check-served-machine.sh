#!/usr/bin/env bash
# A served machine holds the whole package, driver files included, and no
# device of it failed to start: each PCI-to-PCI bridge is left to the
# system, with no driver of the package bound to it.
#   check-served-machine.sh <zarn-machine> <machine description>
set -euo pipefail
machine=$1
description=$2
root=$(mktemp -d)
. "$(dirname "$0")/../../serving.sh"
trap 'serving_cleanup; rm -rf "$root"' EXIT
export ZARN_ROOT=$root
serve_machine "$machine" --machine "$description"

installed=$("$machine" installed)
echo "$installed"
if grep -Ev '^installed  ' <<<"$installed" | grep -v '^package: '; then echo "the package is not all installed"; exit 1; fi
grep -q '^installed  driver  ZarnFWA64  C:\\Windows\\System32\\drivers\\ZarnFWA64.sys$' <<<"$installed" ||
  { echo "the served machine has no driver files"; exit 1; }
status=$("$machine" status)
echo "$status"
grep -q '^package: ' <<<"$status" || { echo "status says nothing of the package"; exit 1; }
if grep -q ', failed$' <<<"$status"; then echo "a device failed"; exit 1; fi
bridges=$(grep -c '^  PCI\\VEN_[0-9A-F]*&DEV_\(01FF\|8231\)&.*  (no driver)$' <<<"$status" || true)
[ "$bridges" -ge 1 ] || { echo "no bridge is left to the system"; exit 1; }
stop_machine
echo "the served machine: ok"
