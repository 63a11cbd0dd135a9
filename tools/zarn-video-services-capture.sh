#!/bin/sh
# zarn-video-services capture on a machine whose Quiven3 carries a PAL DV
# file made by ffmpeg and a 9-pin deck parked ten seconds before the cue,
# and whose audio inputs carry a 1 kHz sine at -12 dBFS: the capture is
# read by ffprobe as the frames asked for, its video blocks are the file's,
# the frames' subcode timecodes run from the cue on, and its WAV file holds
# the sine (numpy: frequency, level, no block lost or doubled) for as long
# as the frames last.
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
firewire Quiven3 product=17 unique=0x5A524E0000110001 sources=sine:1000:-12,sine:1000:-12
MACHINE
status=0
"$program" capture --device Quiven3 --deck 01:00:00:00 --frames $frames --machine "$work/capture.machine" "$work/out" \
  > "$work/report" || status=$?
cat "$work/report"
[ $status -eq 0 ] || { echo "capture: exit status $status"; exit 1; }
# The interface driver's block length, which the audio's length may miss by.
block=$(sed -n 's/.*(blocks of \([0-9]*\)).*/\1/p' "$work/report")
[ -n "$block" ] && [ "$block" -gt 0 ] && [ "$block" -le 4096 ] || { echo "no block length reported"; exit 1; }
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
/usr/bin/python3 - "$work/out.wav" $frames "$block" <<'PY'
import sys, wave
import numpy as np
w = wave.open(sys.argv[1])
frames, block = int(sys.argv[2]), int(sys.argv[3])
rate, channels, width, n = w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()
assert (rate, channels, width) == (48000, 2, 3), (rate, channels, width)
raw = np.frombuffer(w.readframes(n), np.uint8).reshape(n, channels, 3).astype(np.int32)
x = (raw[:, :, 0] | raw[:, :, 1] << 8 | raw[:, :, 2] << 16)
x = np.where(x >= 1 << 23, x - (1 << 24), x) / float(1 << 23)
due = frames * rate // 25
assert abs(n - due) <= block, "%d samples for %d frames (%d due, blocks of %d)" % (n, frames, due, block)
t = np.arange(n) / rate
for c in range(channels):
    y = x[:, c]
    s = np.abs(np.fft.rfft(y * np.hanning(n)))
    k = int(s[1:].argmax()) + 1
    a, b, d = np.log(s[k - 1]), np.log(s[k]), np.log(s[k + 1])
    f = (k + 0.5 * (a - d) / (a - 2 * b + d)) * rate / n
    assert abs(f - 1000) < 0.5, "channel %d: %.3f Hz" % (c, f)
    level = 20 * np.log10(np.sqrt(2) * y.std())
    assert abs(level + 12) < 0.25, "channel %d: %.2f dBFS" % (c, level)
    # Every 10 ms, in two staggered tilings, is one stretch of the sine: a
    # block lost, doubled or silent breaks the stretch it falls in.
    worst = 0
    for start in (0, 240):
        for at in range(start, n - 480, 480):
            u = t[at:at + 480]
            m = np.stack([np.sin(2 * np.pi * f * u), np.cos(2 * np.pi * f * u), np.ones(480)], 1)
            fit = np.linalg.lstsq(m, y[at:at + 480], rcond=None)[0]
            worst = max(worst, np.abs(m @ fit - y[at:at + 480]).max())
    assert worst < 1e-3, "channel %d: a stretch is off the sine by %.4f of full scale" % (c, worst)
    print("channel %d: %.3f Hz at %.2f dBFS, %d samples" % (c, f, level, n))
PY
tc=$(ffprobe -v error -show_entries format_tags=timecode -of default=nw=1:nk=1 "$work/out.dv")
[ "$tc" = "01:00:00:00" ] || { echo "ffprobe timecode: $tc"; exit 1; }
echo "capture checked"
