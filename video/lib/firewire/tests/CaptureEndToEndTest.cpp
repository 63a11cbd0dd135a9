// Capture end to end: a DV file made by ffmpeg is the signal of a
// simulated interface, the driver's receive ring takes the unit's stream,
// and a client reads every frame through the capture mode's frames as a
// program would; the file it writes is checked by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/wdm/ke.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/firewire/FireWireCaptureMode.h"
#include "video/lib/firewire/FireWireVideoFrame.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"
#include "video/lib/firewire/tests/ToolFiles.h"

namespace {

using namespace fwtools;

constexpr unsigned long kDVCProPAL = 0x64767070;  // 'dvpp'
constexpr uint32_t kDifFrame = 144000;
constexpr uint32_t kSequence = 12000;
constexpr uint32_t kBlock = 80;

// The picture checksums ffmpeg decodes from a file, frame by frame (its
// packet lines; what it says besides is not counted).
std::vector<std::string> DecodedPictures(const std::string& path) {
  std::string output;
  const bool ran = Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -f framemd5 -", &output);
  EXPECT_TRUE(ran) << output;
  std::vector<std::string> sums;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("0,", 0) == 0) sums.push_back(line.substr(line.rfind(',') + 1));
  return sums;
}

class CaptureEndToEndTest : public FireWireConfigFixture {
 protected:
  void TearDown() override {
    fIsoc = VideoIsocPtr();
    fConfigHold.reset();
    FireWireConfigFixture::TearDown();
  }
  void OpenCapture(uint32_t product) {
    Open(product, [](hardware::FwVideoNode& node) { node.SetRegister(768, 0x00000CA2); }, " speed=s400");
    fConfigHold = VideoConfigPtr(fConfig.release());
    fIsoc = fService->CreateVideoIsoc(fConfigHold, 10);
    ASSERT_NE(Isoc(), nullptr);
    bool claimed = false;
    RunWhile([&] { claimed = Isoc()->Claim(); });
    ASSERT_TRUE(claimed);
    ASSERT_NE(Mode(), nullptr);
    // The SD DV capture configuration runs already.
    Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0x440C);
  }
  FireWireVideoIsoc* Isoc() { return dynamic_cast<FireWireVideoIsoc*>(fIsoc.get()); }
  FireWireCaptureMode* Mode() { return dynamic_cast<FireWireCaptureMode*>(Isoc()->GetCaptureMode()); }
  // Moves the clock one step and lets the bus, the driver and the
  // session's notification thread finish what the step started: every
  // frame the unit has sent whole has reached the program (read by the
  // client already, or waiting). The wait is bounded; a frame that never
  // arrives shows in the comparison.
  void Step(int ms, uint64_t read) {
    platform::Clock::AdvanceMs(ms);
    fBuses->Settle1394();
    platform::wdm::SettleKernel(true, 20);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      {
        Orvanta::GlobalMutex::WithLock lock;
        CaptureProgram* program = Mode()->GetCaptureProgram();
        if (!program || read + program->ReadyCount() >= Node().FramesSent()) return;
      }
      std::this_thread::yield();
    }
  }

  VideoConfigPtr fConfigHold;
  VideoIsocPtr fIsoc;
};

TEST_F(CaptureEndToEndTest, TwoHundredFiftyPALDVFramesComeThroughTheFramesAsTheFileHeldThem) {
  ScratchFolder folder;
  constexpr int kFrames = 250;
  const std::vector<uint8_t> source = MakeDvFile(folder, true, kFrames);
  ASSERT_EQ(source.size(), size_t{kDifFrame} * kFrames);
  OpenCapture(20);  // a Quiven3
  const VideoFormat format(fConfigHold, kDVCProPAL, VideoFormat::k625Lines | VideoFormat::kInterlaced);
  ASSERT_EQ(format.BytesPerFrame(), kDifFrame);
  Node().SetPacketBytes(static_cast<uint32_t>(format.GetFireWireVideoFormat()->GetMaxFWPacketSize(20, 25)));
  ASSERT_TRUE(Node().SetFrameSource("dv:" + (folder / "pal.dv").string()));
  Mode()->SetFormat(format, 25);
  bool started = false;
  RunWhile([&] { started = Mode()->Start(0); });
  ASSERT_TRUE(started);
  ASSERT_TRUE(Node().Capturing());

  // The client reads as the frames come, as a capture program does.
  std::vector<uint8_t> captured;
  int dropped = 0;
  for (int step = 0; step < 4000 && captured.size() < source.size(); ++step) {
    Step(8, captured.size() / kDifFrame);
    while (captured.size() < source.size()) {
      std::unique_ptr<VideoMode::AutoFrame> frame = Mode()->GetFrame();
      if (!frame) break;
      if (Mode()->WasFrameDropped()) ++dropped;
      std::vector<uint8_t> dif(kDifFrame);
      frame->Get()->WriteToBuffer(dif.data(), kDifFrame, 0, false, 0);
      captured.insert(captured.end(), dif.begin(), dif.end());
      EXPECT_TRUE(frame->Submit());
    }
  }
  Mode()->Stop();
  ASSERT_EQ(captured.size(), source.size()) << "frames read: " << captured.size() / kDifFrame;
  EXPECT_EQ(dropped, 0);

  // Every video block is the source's: its identifier (the arbitrary bits
  // the unit's encoder sets aside) and its 77 bytes of picture.
  for (int k = 0; k < kFrames; ++k)
    for (uint32_t s = 0; s < 12; ++s)
      for (uint32_t b = 6; b < 150; ++b) {
        if ((b - 6) % 16 == 0) continue;
        const size_t at = size_t{kDifFrame} * k + s * kSequence + b * kBlock;
        ASSERT_EQ(captured[at] & 0xF0, source[at] & 0xF0) << k << " " << s << " " << b;
        ASSERT_EQ(std::memcmp(&captured[at + 1], &source[at + 1], kBlock - 1), 0) << k << " " << s << " " << b;
      }

  const std::string path = (folder / "captured.dv").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(captured.data()), static_cast<std::streamsize>(captured.size()));
  const std::string probe = Probe(path);
  EXPECT_NE(probe.find("codec_name=dvvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=720"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=576"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=250"), std::string::npos) << probe;
  // ffmpeg decodes the same pictures from both files, frame for frame.
  const std::vector<std::string> want = DecodedPictures((folder / "pal.dv").string());
  ASSERT_EQ(want.size(), size_t{kFrames});
  EXPECT_EQ(DecodedPictures(path), want);
}

}  // namespace
