#!/bin/sh
# zarn-video-services capture from a Quiven3 that carries a PAL DV file
# made by ffmpeg, with a 9-pin deck parked ten seconds before the cue,
# beside an audio interface whose inputs carry a 1 kHz sine at -12 dBFS.
#   own:      on a machine the program boots itself;
#   served:   on a machine zarn-machine serves, the program attached to it
#             as a user runs both;
# in both the capture is read by ffprobe as the frames asked for, its
# video blocks are the file's, the frames' subcode timecodes run from the
# cue on, and its WAV file holds the sine (numpy: frequency, level, no
# block lost or doubled) for as long as the frames last.
#   recovery: on a served machine whose video unit loses its input for a
#             second before its 60th frame and sends its 150th with a
#             damaged start quadlet: the capture restarts the stream after
#             each and ends with every frame asked for; numpy reads the
#             capture as three runs of the file, each from its first frame
#             (the unit starts a new stream from its source's start).
# usage: zarn-video-services-capture.sh <zarn-video-services> [own|served|recovery <zarn-machine>]
set -eu
program=$1
mode=${2:-own}
machine=${3:-}
work=$(mktemp -d)
. "$(dirname "$0")/serving.sh"
trap 'serving_cleanup; rm -rf "$work"' EXIT
export ZARN_ROOT="$work/root"
mkdir -p "$ZARN_ROOT"
frames=250
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames:v $frames -pix_fmt yuv411p -f dv "$work/source.dv"
faults=""
[ "$mode" = recovery ] && faults=" faults=stall:60:1000,header:150"
cat > "$work/capture.machine" <<MACHINE
firewire Quiven3 product=20 video=1 unique=0x5A524E0000140001 speed=s400 deck=9pin:00:59:50:00 picture=dv:$work/source.dv$faults
firewire Quiven3 product=17 unique=0x5A524E0000110001 sources=sine:1000:-12,sine:1000:-12
MACHINE
serve() {
  serve_machine "$machine" --machine "$work/capture.machine"
  # Both drivers started: the video unit's and its audio interface's.
  serve_wait_started ZARNFWVideo ZarnFWA64
}
status=0
case $mode in
  own)
    "$program" capture --device Quiven3 --deck 01:00:00:00 --frames $frames --machine "$work/capture.machine" \
      "$work/out" > "$work/report" || status=$?
    ;;
  served)
    serve
    # On a machine that runs on real time the capture takes the driver's
    # longest buffer, as a capture program would: a buffer switch the
    # computer's scheduling makes late by a short buffer's length loses it.
    "$program" capture --device Quiven3 --deck 01:00:00:00 --frames $frames --audio-buffer 4096 "$work/out" \
      > "$work/report" || status=$?
    ;;
  recovery)
    serve
    "$program" capture --device Quiven3 --frames $frames --no-audio "$work/out" > "$work/report" || status=$?
    ;;
  *)
    echo "usage: $0 <zarn-video-services> [own|served|recovery <zarn-machine>]"
    exit 2
    ;;
esac
cat "$work/report"
[ $status -eq 0 ] || { echo "capture: exit status $status"; exit 1; }
stop_machine
if [ "$mode" = recovery ]; then
  probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1 \
    "$work/out.dv")
  [ "$probe" = "nb_read_frames=$frames" ] || { echo "ffprobe: $probe"; exit 1; }
  /usr/bin/python3 - "$work/source.dv" "$work/out.dv" <<'PY'
import sys
import numpy as np
frame, seq, block = 144000, 12000, 80
src = np.fromfile(sys.argv[1], np.uint8).reshape(-1, frame)
out = np.fromfile(sys.argv[2], np.uint8).reshape(-1, frame)
video = [s * seq + b * block for s in range(12) for b in range(6, 150) if (b - 6) % 16]
body = (np.array(video)[:, None] + np.arange(1, block)[None, :]).ravel()
keys = {src[j][body].tobytes(): j for j in range(src.shape[0])}
which = [keys.get(out[k][body].tobytes(), -1) for k in range(out.shape[0])]
assert -1 not in which, "captured frame %d is none of the file's" % which.index(-1)
runs, start = [], 0
for k in range(1, len(which) + 1):
    if k == len(which) or which[k] != which[k - 1] + 1:
        runs.append((which[start], k - start))
        start = k
print("runs of the file (first frame, length):", runs)
assert all(first == 0 for first, _ in runs), "a run starts inside the file: %s" % runs
# The stall before the unit's 60th frame, then its 150th damaged: the
# frames before each fault, and the rest after the second restart.
assert [n for _, n in runs] == [60, 90, 100], "restarts elsewhere: %s" % runs
print("the capture restarted after the stall and after the damaged frame, and kept every frame")
PY
  echo "capture checked"
  exit 0
fi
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
