// The timecode-output word over long runs of frames, against libltc's frame
// numbering: the word is flagged exactly while the frame number within the
// second is below ten, with 29.97 drop-frame numbering skipping frames 0
// and 1 at the start of every minute but each tenth.
#include <gtest/gtest.h>

extern "C" {
#include <ltc.h>
}

#include <cstdint>
#include <cstring>

#include "drivers/pcicard/PCIKQRNanoDriver.h"

namespace {

using sl::PCIKQRNanoDriver;

struct Clocking {
  uint32_t f2;         // frame rate x 100: 2997 drop frame, 3000
  uint32_t base;       // the rate family
  uint32_t multiple;   // the rate multiple
  uint32_t source;     // the timecode source; its bit joins the flag
  uint32_t flag;       // the flagged word
};

TEST(TimecodeOutput, FramesNumberAsLibltcDoesOverTwentyMinutes) {
  constexpr uint32_t kF1 = 3000;
  for (const Clocking& run : {Clocking{2997, 48000, 1, 26, 0x5D}, Clocking{2997, 44100, 2, 1, 0x57}, Clocking{3000, 48000, 1, 51, 0x75},
                         Clocking{2997, 48000, 4, 76, 0xD5}}) {
    LTCFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.dfbit = run.f2 == 2997 ? 1 : 0;
    const int64_t samplesPerFrameTimes = static_cast<int64_t>(run.base) * run.multiple * 100;
    // Twenty minutes and a little: two drop cycles and the wrap of the
    // first into the second.
    const int64_t frames = 2 * 6 * static_cast<int64_t>(run.f2) + 1900;
    int64_t mismatches = 0, flagged = 0, firstMismatch = -1;
    for (int64_t n = 0; n < frames; ++n) {
      SMPTETimecode time;
      ltc_frame_to_time(&time, &frame, 0);
      const uint32_t expected = time.frame < 10 ? run.flag : 0x55u;
      // The sample position where frame n starts, and a little later in
      // the same frame: both read as frame n.
      const int64_t start = n * samplesPerFrameTimes / kF1;
      for (int64_t p : {start, start + samplesPerFrameTimes / kF1 / 3}) {
        const uint32_t word = PCIKQRNanoDriver::TimecodeOutputWord(1, p, kF1, run.f2, run.base, run.multiple,
                                                                   run.source);
        if (word != expected) {
          ++mismatches;
          if (firstMismatch < 0) firstMismatch = n;
        }
      }
      if (expected != 0x55u) ++flagged;
      ltc_frame_increment(&frame, 30, LTC_TV_525_60, 0);
    }
    EXPECT_EQ(mismatches, 0) << "f2 " << run.f2 << " base " << run.base << " x" << run.multiple
                             << ", first at frame " << firstMismatch;
    // A third of the frames are flagged at 30, a little fewer with the
    // dropped frames 0 and 1: the run checked both words.
    EXPECT_GT(flagged, frames / 4);
    EXPECT_LT(flagged, frames / 2);
  }
}

TEST(TimecodeOutput, SyncStatusOtherThanLockedDecidesAlone) {
  // Status 3 runs the rule as status 1 does; 5 answers 0x55; others 0.
  const int64_t p = 1800 * 1600;  // frame 1800 at 48 kHz: flagged
  struct Case {
    uint32_t status, word;
  };
  for (const Case& c : {Case{1, 0x5D}, Case{3, 0x5D}, Case{5, 0x55}, Case{0, 0}, Case{2, 0}, Case{4, 0}})
    EXPECT_EQ(PCIKQRNanoDriver::TimecodeOutputWord(c.status, p, 3000, 2997, 48000, 1, 26), c.word) << c.status;
}

}  // namespace
