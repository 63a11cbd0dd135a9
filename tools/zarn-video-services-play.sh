#!/usr/bin/env bash
# zarn-video-services play on a served machine, as a user runs both: a
# machine with a Quiven3 (PAL DV) or a Quiven4 (DVCPRO HD 1080i) whose
# playback output is recorded serves the machine root, and the program,
# attached to it, plays a file made by ffmpeg through the video library's
# playback mode; the unit schedules the frames by its own vertical syncs.
# numpy then reads the unit's output: every frame of the file, in order,
# each once, the video blocks as the file holds them; for the 1080i file
# played as 23.976 with pulldown, the fields of the output follow the 2:3
# cadence (printed as a table of fields against frames).
# usage: zarn-video-services-play.sh <zarn-machine> <zarn-video-services> pal|pulldown
set -euo pipefail
machine=$1
video=$2
kind=$3
work=$(mktemp -d)
. "$(dirname "$0")/serving.sh"
trap 'serving_cleanup; rm -rf "$work"' EXIT
export ZARN_ROOT=$work/root
mkdir -p "$ZARN_ROOT"
case $kind in
  pal)
    frames=250
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v $frames -pix_fmt yuv411p \
      -f dv "$work/source.dv"
    echo "firewire Quiven3 product=20 video=1 unique=0x5A524E0000140001 speed=s400 record=$work/played" \
      > "$work/play.machine"
    rate=()
    device=Quiven3
    ;;
  pulldown)
    # DVCPRO HD 1080i at 29.97 ('dvh6'), played as 23.976.
    frames=48
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x1080:rate=30000/1001 -frames:v $frames \
      -c:v dvvideo -pix_fmt yuv422p -flags +ildct+ilme -f dv "$work/source.dv"
    echo "firewire Quiven4 product=36 video=1 unique=0x5A524E0000240001 speed=s400 record=$work/played" \
      > "$work/play.machine"
    rate=(--rate 23.976)
    device=Quiven4
    ;;
  *)
    echo "usage: $0 <zarn-machine> <zarn-video-services> pal|pulldown"
    exit 2
    ;;
esac
serve_machine "$machine" --machine "$work/play.machine"
serve_wait_started ZARNFWVideo
status=0
"$video" play --device $device "${rate[@]}" "$work/source.dv" > "$work/report" || status=$?
cat "$work/report"
[ $status -eq 0 ] || { echo "play: exit status $status"; exit 1; }
stop_machine
# The system interpreter, where python3-numpy installs.
/usr/bin/python3 - "$work/source.dv" "$work/played" $frames $kind <<'PY'
import sys
import numpy as np
source, played, n, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
block, seq = 80, 12000
if kind == "pal":
    channels, sequences, slots = 1, 12, 12
else:
    channels, sequences, slots = 4, 10, 10
dif = channels * slots * seq
video_bytes = channels * sequences * 135 * block
src = np.fromfile(source, np.uint8).reshape(-1, dif)
assert src.shape[0] == n, src.shape
# The unit takes a header quadlet and the video blocks of each sequence,
# channel after channel (blocks 6 to 149 less every sixteenth from 6).
offsets = [c * slots * seq + s * seq + b * block
           for c in range(channels) for s in range(sequences) for b in range(6, 150) if (b - 6) % 16]
body = (np.array(offsets)[:, None] + np.arange(block)[None, :]).ravel()
out = np.fromfile(played, np.uint8)
assert out.size % (4 + video_bytes) == 0, out.size
out = out.reshape(-1, 4 + video_bytes)
print("the unit's output: %d frames" % out.shape[0])
assert out.shape[0] == n, "the output holds %d frames, not %d" % (out.shape[0], n)
for k in range(n):
    if not np.array_equal(out[k, 4:], src[k][body]):
        same = [j for j in range(n) if np.array_equal(out[k, 4:], src[j][body])]
        raise SystemExit("output frame %d is not the file's frame %d (it is %s)" % (k, k, same))
print("every frame of the file, in order, each once")
if kind == "pulldown":
    fields = np.loadtxt(played + ".fields", dtype=np.int64, ndmin=1)
    fields = fields[fields >= 0]
    # Fields against frames: how many fields showed each frame, the first
    # and the last (the stream's start and end) apart.
    counts = [int(np.sum(fields == k)) for k in range(n)]
    print("frame  fields")
    for k in range(n):
        print("%5d  %d" % (k, counts[k]))
    inner = counts[1:n - 1]
    assert all(c in (2, 3) for c in inner), inner
    assert all(a + b == 5 for a, b in zip(inner, inner[1:])), "not a 2:3 cadence: %s" % inner
    assert np.all(np.diff(fields) >= 0), "a field showed an older frame"
    print("2:3 cadence: %d frames on %d fields" % (n - 2, sum(inner)))
PY
echo "zarn-video-services play on a served machine ($kind): ok"
