// What the recorder asks of the tape deck bound to its device: the rate to
// run at, the in-point to match, and the timecode found at the match or at
// the next frame. The library's 9-pin deck controller answers, found by the
// device's configuration (the editor's device-control module opens it);
// every question answers false or nothing while no controller serves the
// device. A test may install a deck of its own for a configuration.
#pragma once

#include <cstdint>
#include <memory>

#include "video/lib/VideoConfigPtr.h"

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

  // A deck of a test's own for `config` (null: the library's again). The
  // caller keeps it alive until it installs null again.
  static void Install(VideoConfig* config, DeckTimecode* deck);
  // The deck of `config`: an installed one, else the library's deck
  // controllers asked by the configuration. Null without a configuration.
  static std::shared_ptr<DeckTimecode> For(const VideoConfigPtr& config);
};

}  // namespace zarn_premiere
