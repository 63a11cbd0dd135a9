#!/bin/sh
# zarn-video-services capture on a machine whose Quiven3 carries a PAL DV
# file made by ffmpeg and a 9-pin deck parked ten seconds before the cue:
# the capture is read by ffprobe as the frames asked for, its video blocks
# are the file's, and the frames' subcode timecodes run from the cue on.
# usage: zarn-video-services-capture.sh <zarn-video-services>
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZARN_ROOT="$work/root"
mkdir -p "$ZARN_ROOT"
frames=250
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v $frames -pix_fmt yuv411p -f dv "$work/source.dv"
cat > "$work/capture.machine" <<MACHINE
firewire Quiven3 product=20 video=1 unique=0x5A524E0000140001 speed=s400 deck=9pin:00:59:50:00 picture=dv:$work/source.dv
MACHINE
"$program" capture --device Quiven3 --deck 01:00:00:00 --frames $frames --machine "$work/capture.machine" "$work/out"
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
  stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 "$work/out.dv")
echo "$probe"
for want in codec_name=dvvideo width=720 height=576 r_frame_rate=25/1 nb_read_frames=$frames; do
  echo "$probe" | grep -qx "$want" || { echo "ffprobe: no $want"; exit 1; }
done
# The system interpreter, where python3-numpy installs.
/usr/bin/python3 - "$work/source.dv" "$work/out.dv" $frames <<'PY'
import sys
import numpy as np
frame, seq, block = 144000, 12000, 80
src = np.fromfile(sys.argv[1], np.uint8).reshape(-1, frame)
out = np.fromfile(sys.argv[2], np.uint8).reshape(-1, frame)
n = int(sys.argv[3])
assert out.shape[0] == n, out.shape
# The video blocks: blocks 6 to 149 of each sequence less the audio blocks
# (every sixteenth from 6); their identifier's upper half and 79 bytes.
video = [s * seq + b * block for s in range(12) for b in range(6, 150) if (b - 6) % 16]
at = np.array(video)
body = (at[:, None] + np.arange(1, block)[None, :]).ravel()
for k in range(n):
    assert (src[k][at] & 0xF0 == out[k][at] & 0xF0).all(), "frame %d: block identifiers" % k
    assert (src[k][body] == out[k][body]).all(), "frame %d: picture bytes" % k
def bcd(v): return (v >> 4) * 10 + (v & 15)
start = ((1 * 60 + 0) * 60 + 0) * 25
for k in range(n):
    p = out[k][block + 6:block + 11]
    assert p[0] == 0x13, "frame %d: no timecode pack" % k
    tc = ((bcd(p[4] & 0x3F) * 60 + bcd(p[3] & 0x7F)) * 60 + bcd(p[2] & 0x7F)) * 25 + bcd(p[1] & 0x3F)
    assert tc == start + k, "frame %d: timecode %d, not %d" % (k, tc, start + k)
print("frames equal the source's; timecodes from 01:00:00:00 to", n - 1, "frames on")
PY
tc=$(ffprobe -v error -show_entries format_tags=timecode -of default=nw=1:nk=1 "$work/out.dv")
[ "$tc" = "01:00:00:00" ] || { echo "ffprobe timecode: $tc"; exit 1; }
echo "capture checked"
