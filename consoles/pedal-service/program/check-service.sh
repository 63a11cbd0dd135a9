#!/usr/bin/env bash
# ZFWAKeys started as a session starts it, on a machine of its own: it runs
# with its hidden window, a second start ends at once, and the end of the
# session (SIGTERM) ends it cleanly.
#   check-service.sh <ZFWAKeys>
set -uo pipefail
program=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; cat "$out"/*.log 2>/dev/null; exit 1; }
"$program" --quit-after 20 >"$out/first.log" 2>&1 &
first=$!
# The first one holds the run-once mutex once it says it booted.
for _ in $(seq 100); do grep -q "unit(s)" "$out/first.log" && break; sleep 0.05; done
sleep 0.5
start=$(date +%s%N)
timeout 10 "$program" --quit-after 20 >"$out/second.log" 2>&1
second=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ $second -eq 0 ] || fail "the second start ended with $second"
grep -q "typed 0 key event" "$out/second.log" || fail "the second start did not end at once"
kill -TERM $first
wait $first
status=$?
cat "$out/first.log" "$out/second.log"
[ $status -eq 0 ] || fail "the service ended with $status"
grep -q "the session ends (signal)" "$out/first.log" || fail "the session's end was not seen"
echo "second start ended after ${elapsed} ms; the service ended with the session"
