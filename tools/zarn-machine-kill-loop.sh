#!/usr/bin/env bash
# Programs killed at any moment: the mixer console, the audio console and
# the video console attached to a served machine, Brennaford and an ASIO
# host recording on machines of their own, each started and killed with
# SIGKILL after a random moment of its start, its opening, its streaming,
# its capture or its saves, KILLS times in all (200 by default). After
# every kill the served machine lets the program go (it lists it no more),
# and at the end it still serves a program, lists none, and every file the
# programs left is whole: each XML file reads (xmllint), each WAV file of a
# capture reads (ffprobe) or is absent (a capture cut short stays under its
# temporary name), the registry hives read as .reg text.
# usage: zarn-machine-kill-loop.sh <build folder> [kills]
set -euo pipefail
build=$1
kills=${2:-200}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in xmllint ffprobe; do
  command -v $tool >/dev/null || { echo "kill loop: $tool is missing (scripts/packages.txt lists it)"; exit 1; }
done
work=$(mktemp -d)
server=""
child=""
cleanup() {
  [ -n "$child" ] && kill -9 "$child" 2>/dev/null || true
  [ -n "$server" ] && ZARN_ROOT=$work/served "$build/tools/zarn-machine" stop >/dev/null 2>&1 || true
  [ -n "$server" ] && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
machine=$build/tools/zarn-machine
served=$work/served
mkdir -p "$served" "$work/brennaford" "$work/asio"
cat > "$work/kill.machine" <<MACHINE
firewire Tavrikmk3 product=21 unique=0x5A524E0000150001 sources=sine:1000:-12,sine:440:-18
firewire Video product=36 video=1 unique=0x5A524E0000240001
pcie Sarvex product=pcivideo model=1 unique=0x5A56000000000001
pcie PCIBridge unique=0x104C000000008231
pcie PCI-KQR device=4 unique=0x524E000000000004
usb Pennaplex model=50 serial=0x00012345 firmware=0x150003
MACHINE
fifo=$work/serve.out
mkfifo "$fifo"
ZARN_ROOT=$served "$machine" serve --machine "$work/kill.machine" >"$fifo" 2>&1 &
server=$!
exec 3<"$fifo"
ready=""
while read -r line <&3; do
  case $line in "zarn-machine: serving "*) ready=yes; break ;; esac
done
[ "$ready" = yes ] || { echo "the machine never served"; exit 1; }
# The rest of what the machine says is kept, not left to fill the fifo.
cat <&3 >"$work/serve.log" &

status() { ZARN_ROOT=$served "$machine" status; }
listed() { status | grep -q "^  $1 "; }

names=(quorla-fx zarn-audio-console zarn-video brennaford zarn-asio-host)
RANDOM=1234
declare -A started
for ((i = 1; i <= kills; ++i)); do
  pick=$((RANDOM % 5))
  name=${names[$pick]}
  log=$work/$name.log
  case $name in
    quorla-fx) ZARN_ROOT=$served "$build/mixer/app/quorla-fx" >>"$log" 2>&1 & ;;
    zarn-audio-console) ZARN_ROOT=$served "$build/consoles/audio-console/zarn-audio-console" >>"$log" 2>&1 & ;;
    zarn-video) ZARN_ROOT=$served "$build/videoconsole/zarn-video" >>"$log" 2>&1 & ;;
    brennaford)
      ZARN_ROOT=$work/brennaford "$build/midiconsole/brennaford" \
        --machine "$source_dir/tools/machines/midi-interfaces.machine" >>"$log" 2>&1 & ;;
    zarn-asio-host) ZARN_ROOT=$work/asio "$build/tools/zarn-asio-host" record "$work/asio/take-$i.wav" 1 >>"$log" 2>&1 & ;;
  esac
  child=$!
  started[$name]=$((${started[$name]:-0} + 1))
  # Anywhere from its start to a few seconds in: opening, streaming,
  # capturing, saving.
  sleep "$((RANDOM % 2)).$(printf %03d $((RANDOM % 1000)))"
  kill -9 "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  case $name in
    quorla-fx | zarn-audio-console | zarn-video)
      for try in $(seq 200); do
        listed "$child" || break
        sleep 0.05
      done
      if listed "$child"; then
        echo "kill $i: the machine still lists $name ($child)"
        status
        exit 1
      fi ;;
  esac
  child=""
done
echo "kills: $kills (${!started[*]}: ${started[*]})"
# The machine serves on, with no program and no handle left.
final=$(status)
grep -q '^programs 0$' <<<"$final" || { echo "programs are still listed:"; echo "$final"; exit 1; }
ZARN_ROOT=$served "$build/consoles/audio-console/zarn-audio-console" >"$work/last.log" 2>&1 &
child=$!
for try in $(seq 200); do
  status | grep -q "zarn-audio-cons" && break
  sleep 0.05
done
status | grep -A3 "zarn-audio-cons" | grep -q 'ZarnFWA' || { echo "a program after the kills is not served"; status; exit 1; }
kill -9 "$child"
wait "$child" 2>/dev/null || true
child=""
# Every file the programs left is whole.
checked=0
while IFS= read -r -d '' file; do
  xmllint --noout "$file" || { echo "not whole: $file"; exit 1; }
  checked=$((checked + 1))
done < <(find "$work/served" "$work/brennaford" "$work/asio" -iname '*.xml' -print0)
while IFS= read -r -d '' file; do
  ffprobe -v error "$file" >/dev/null || { echo "a capture that does not read: $file"; exit 1; }
  checked=$((checked + 1))
done < <(find "$work/asio" -name '*.wav' -print0)
while IFS= read -r -d '' file; do
  head -c 64 "$file" | grep -q '^Windows Registry Editor Version 5.00' || { echo "not a hive: $file"; exit 1; }
  checked=$((checked + 1))
done < <(find "$work" -name 'registry.reg' -print0)
echo "files checked: $checked ($(find "$work/asio" -name "*.wav" | wc -l) whole captures)"
echo "kill loop: the machine served on, every program let go, every file whole"
