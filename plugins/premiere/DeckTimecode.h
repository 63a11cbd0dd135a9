// What the recorder asks of the tape deck bound to its device: the rate to
// run at, the in-point to match, and the timecode found at the match or at
// the next frame. Every question answers false or nothing while no deck
// controller serves the configuration; the controller that serves it
// installs itself here.
#pragma once

#include <cstdint>

class VideoConfig;

namespace zarn_premiere {

class DeckTimecode {
 public:
  virtual ~DeckTimecode() = default;
  virtual void SetRateInfo(double frameRate, bool dropFrame) = 0;
  virtual void SetMatchFrameNumber(uint32_t frame) = 0;
  virtual void WaitForNextFrameNumber() = 0;
  // type 0: the match point; type 1: the next timecode.
  virtual bool GetTimecodeInfo(int type, uint32_t& frame, uint32_t& deviceStamp) = 0;
  virtual bool IsDetectedTimeCodeDropFrame(bool& dropFrame) = 0;

  // The controller serving `config` (null: none). The caller keeps it
  // alive until it installs null again.
  static void Install(VideoConfig* config, DeckTimecode* deck);
  static DeckTimecode* For(VideoConfig* config);
};

}  // namespace zarn_premiere
