// The audio of a capture, as a capture program takes it beside the video:
// the device's AudioClass (for a FireWire unit, its audio device of the
// interface driver) captures the chosen inputs into its rings, each
// captured video frame's vertical-sync time is handed to it in order, and
// it delivers each frame's share of samples here. The first frame waits
// until the audio has placed it, so the audio starts with the first
// picture and runs as long as the pictures do. The frames after it are
// handed over at the frame rate on the machine clock, the pace at which
// their samples come: the simulated unit sends its pictures as fast as its
// packets carry them, a little faster than they were shot, and frames
// handed over ahead of their audio would leave the last frames' samples
// waiting in a ring that holds less than half a second.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "video/lib/AudioClass.h"

class VideoService;
class VideoConfigPtr;

class CaptureAudio : public AudioReceiver {
 public:
  // Runs work that waits on the machine clock while the clock moves on.
  using Runner = std::function<void(const std::function<void()>&)>;

  explicit CaptureAudio(Runner run);
  ~CaptureAudio() override;

  // Opens the device's audio at `rate` (with the driver's largest buffer
  // up to `bufferFrames` when that is not 0), captures its first `inputs`
  // inputs and waits for its stream; `fps` frames a second are delivered.
  // False with `error` (the audio is let go).
  bool Start(const VideoService& service, const VideoConfigPtr& config, uint32_t rate, uint32_t inputs, double fps,
             uint32_t bufferFrames, std::string* error);
  // A captured video frame, in capture order, by its bus cycle time.
  void AddFrame(uint32_t cycleTime);
  // Hands the frames that are due by `now` (machine clock) to the audio;
  // without the clock moving.
  void DeliverFrames(int64_t now);
  // Delivers what the frames are still due and ends the capture.
  void Finish();
  // The channels as a 24-bit WAV file, written through a temporary name.
  bool Write(const std::string& path, std::string* error) const;

  bool Placed() const { return fPlaced; }
  // Sample frames captured, and frames of the video not yet handed over.
  size_t Frames() const { return fChannels.empty() ? 0 : fChannels.front().size(); }
  size_t Waiting() const { return fWaiting.size(); }
  uint32_t Rate() const { return fRate; }
  uint32_t BlockFrames() const { return fBlockFrames; }

  void ReceiveAudio(AudioClass* source, uint32_t samples) override;

 private:
  void Release();

  Runner fRun;
  std::unique_ptr<AudioClass> fAudio;
  bool fCapturing = false;
  bool fPlaced = false;
  uint32_t fRate = 0;
  uint32_t fBlockFrames = 0;
  double fFramesPerSecond = 0;
  int64_t fPlacedAt = 0;   // machine clock when the first frame was placed
  uint64_t fHanded = 0;    // frames handed to the audio
  std::deque<uint32_t> fWaiting;
  std::vector<std::vector<int32_t>> fChannels;
};
