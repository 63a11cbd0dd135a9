// The PCI engine and capture mode on a booted machine with a simulated
// card: claiming the engine by priority (with the busy retries on the
// manual clock), the frame choice of a reader that keeps up or falls
// behind, the lock service's pipe, and whole captures of pictures ffmpeg
// made, checked byte for byte and by ffprobe.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/pipes.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoMode.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/PCIVideoFrame.h"
#include "video/lib/pci/PCIVideoIsoc.h"
#include "video/lib/pci/PCIVideoMode.h"
#include "video/lib/pci/PipeLock.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// `frames` pictures of ffmpeg's test source in the raw layout of the pixel
// format ('v210' or 'uyvy422'); false with the reason when ffmpeg could
// not make them.
bool MakeSource(const std::string& path, const char* size, const char* layout, int frames, std::string* why) {
  const bool v210 = std::string(layout) == "v210";
  const std::string command = std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + size +
                              ":rate=30000/1001 -frames:v " + std::to_string(frames) +
                              (v210 ? " -pix_fmt yuv422p10le -c:v v210" : " -pix_fmt uyvy422 -c:v rawvideo") +
                              " -f rawvideo " + path;
  const std::string out = Shell(command);
  std::error_code error;
  if (std::filesystem::file_size(path, error) == 0 || error) {
    *why = "ffmpeg (scripts/packages.txt) must make the source: " + command + "\n" + out;
    return false;
  }
  return true;
}

class PCICaptureTest : public PCIVideoFixture {
 protected:
  void TearDown() override {
    fIsoc.reset();
    PCIVideoFixture::TearDown();
  }
  PCIVideoIsoc* MakeIsoc(unsigned long priority) {
    fIsoc = fService->CreateVideoIsoc(fConfig, priority);
    return dynamic_cast<PCIVideoIsoc*>(fIsoc.get());
  }
  void Run(int ms) { Step(ms); }
  // Captures `count` frames of the running mode into a file, each written
  // out in the client's layout; answers the frames written.
  int CaptureToFile(VideoMode* mode, int count, unsigned long frameBytes, const std::string& path, int* dropped) {
    std::ofstream out(path, std::ios::binary);
    std::vector<uint8_t> picture(frameBytes);
    int got = 0;
    for (int step = 0; step < 40 * count && got < count; ++step) {
      Run(8);
      while (got < count && mode->GetNumFramesReady() > 0) {
        std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
        if (!frame) break;
        if (mode->WasFrameDropped()) ++*dropped;
        frame->Get()->WriteToBuffer(picture.data(), frameBytes, 0, false, 0);
        out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(frameBytes));
        ++got;
      }
    }
    return out ? got : -1;
  }
  // Starts the capture mode with the card's picture source and format.
  VideoMode* StartCapture(const char (&code)[5], uint32_t flags) {
    PCIVideoIsoc* isoc = MakeIsoc(10);
    if (!isoc || !isoc->Claim()) return nullptr;
    VideoMode* mode = isoc->GetCaptureMode();
    mode->SetFormat(VideoFormat(fConfig, FourCC(code), flags), 29.97);
    // The card answers its commands at once: the start needs no time.
    return mode->Start(0) ? mode : nullptr;
  }

  VideoIsocPtr fIsoc;
};

TEST_F(PCICaptureTest, ClaimingAsksOnlyBelowTheHoldersPriorityAndRetriesBusyAnswersOnTheClock) {
  PlugCard();
  ASSERT_NE(OpenConfig(), nullptr);
  PCIVideoServiceClient holder(fService->Get(), nullptr, kUserClientTypeConfig);
  ASSERT_EQ(holder.SetIsochPriority(5, u"Holder"), 0u);

  PCIVideoIsoc* equal = MakeIsoc(5);
  ASSERT_NE(equal, nullptr);
  const platform::Ticks before = platform::Clock::Now();
  EXPECT_FALSE(equal->Claim());
  EXPECT_EQ(platform::Clock::Now(), before) << "no request, no wait";
  EXPECT_EQ(holder.GetVideoClientName(), UString(u"Holder"));
  fIsoc.reset();

  // A higher priority asks the holder to give up; the holder never does.
  PCIVideoIsoc* higher = MakeIsoc(7);
  std::atomic<int> result{-1};
  std::thread claiming([&] { result = higher->Claim() ? 1 : 0; });
  // Each busy answer puts the claiming thread to sleep on the machine
  // clock: its deadline shows how long, and the clock is moved just there.
  auto nextSleep = [&](platform::Ticks after) {
    for (int spin = 0; spin < 20'000'000; ++spin) {
      const platform::Ticks deadline = platform::Clock::NextDeadline();
      if (deadline != platform::kNever && deadline != after) return deadline;
      if (result.load() >= 0) return platform::kNever;
      std::this_thread::yield();
    }
    return platform::kNever;
  };
  std::vector<platform::Ticks> sleeps;
  platform::Ticks last = platform::kNever;
  for (int i = 0; i < 8; ++i) {
    const platform::Ticks deadline = nextSleep(last);
    if (deadline == platform::kNever) break;
    sleeps.push_back((deadline - platform::Clock::Now()) / platform::kTicksPerMillisecond);
    platform::Clock::Advance(deadline - platform::Clock::Now());
    last = deadline;
  }
  claiming.join();
  EXPECT_EQ(result.load(), 0) << "eight busy answers";
  EXPECT_EQ(sleeps, (std::vector<platform::Ticks>{50, 50, 50, 50, 200, 200, 200}));
  EXPECT_FALSE(higher->IsClaimed());
}

TEST_F(PCICaptureTest, TheFrameChoiceKeepsThreeFramesFromTheCardAndSkipsAFallenBehindReader) {
  struct Ready {
    int64_t counter, next;
    bool lowLatency;
    uint32_t ready;
  };
  for (const Ready& r : {Ready{10, 0, false, 8}, Ready{10, 0, true, 1}, Ready{10, 7, false, 1}, Ready{10, 8, false, 0},
                         Ready{40, 0, false, 14}})
    EXPECT_EQ(PCICaptureMode::FramesReady(r.counter, r.next, r.lowLatency), r.ready) << r.counter << " " << r.next;
  struct Choice {
    int64_t counter, next;
    bool lowLatency;
    int64_t frame;
    bool dropped;
  };
  for (const Choice& c : {Choice{40, 20, false, 29, true}, Choice{40, 22, false, 23, true},
                          Choice{40, 24, false, 24, false}, Choice{40, 30, true, 37, false},
                          Choice{3, 0, true, 0, false}}) {
    int64_t frame = -1;
    bool dropped = !c.dropped;
    ASSERT_TRUE(PCICaptureMode::ChooseFrame(c.counter, c.next, c.lowLatency, frame, dropped)) << c.next;
    EXPECT_EQ(frame, c.frame) << c.counter << " " << c.next;
    EXPECT_EQ(dropped, c.dropped) << c.counter << " " << c.next;
  }
  int64_t frame = 0;
  bool dropped = false;
  EXPECT_FALSE(PCICaptureMode::ChooseFrame(10, 8, false, frame, dropped)) << "frame 8 is not complete at 10";
}

// A lock service of the test's own on the pipe: answers each request
// with the next reply byte and records what it was asked.
class LockService {
 public:
  explicit LockService(std::vector<uint8_t> replies) : fReplies(std::move(replies)) {
    fPipe = CreateNamedPipeW(PipeLock::kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                             16, 16, 0, nullptr);
    fThread = std::thread([this] {
      if (!ConnectNamedPipe(fPipe, nullptr) && GetLastError() != static_cast<DWORD>(ERROR_PIPE_CONNECTED)) return;
      for (size_t i = 0;; ++i) {
        uint8_t request[4];
        DWORD n = 0;
        if (!ReadFile(fPipe, request, sizeof request, &n, nullptr)) return;
        fRequests.append(reinterpret_cast<char*>(request), n);
        const uint8_t reply = i < fReplies.size() ? fReplies[i] : 0;
        WriteFile(fPipe, &reply, 1, &n, nullptr);
      }
    });
  }
  ~LockService() {
    if (fThread.joinable()) fThread.join();
    CloseHandle(fPipe);
  }
  void Join() { fThread.join(); }
  std::string fRequests;

 private:
  std::vector<uint8_t> fReplies;
  HANDLE fPipe;
  std::thread fThread;
};

TEST(PipeLock, TakesWithOneAndGivesBackWithPOnAReplyOfZero) {
  {
    LockService service({0, 0});
    PipeLock lock;
    EXPECT_FALSE(lock.Take()) << "not open";
    ASSERT_TRUE(lock.Open());
    EXPECT_TRUE(lock.Take());
    EXPECT_EQ(lock.GetState(), PipeLock::kHeld);
    EXPECT_TRUE(lock.Take()) << "held: no second request";
    EXPECT_TRUE(lock.GiveBack());
    EXPECT_EQ(lock.GetState(), PipeLock::kGivenBack);
    lock.Close();  // the service's read breaks
    service.Join();
    EXPECT_EQ(service.fRequests, std::string("1P"));
  }
  {
    LockService service({1});
    PipeLock lock;
    ASSERT_TRUE(lock.Open());
    EXPECT_FALSE(lock.Take()) << "refused";
    EXPECT_EQ(lock.GetState(), PipeLock::kNone);
    lock.Close();
    service.Join();
  }
  PipeLock absent;
  EXPECT_FALSE(absent.Open()) << "no service";
  EXPECT_FALSE(absent.Take());
}

TEST_F(PCICaptureTest, A2vuyCaptureIsTheSourceFfmpegWroteAndFfprobeReadsIt) {
  const std::string dir = platform::testing::MakeTempFolder("capture2vuy");
  const std::string source = dir + "/source.uyvy";
  std::string why;
  ASSERT_TRUE(MakeSource(source, "720x486", "uyvy422", 100, &why)) << why;
  PlugCard();
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFile, source);
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  // No lock service runs: capture goes on without it.
  VideoMode* mode = StartCapture("2vuy", 0x004);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(config->GetRingFormat(), 24u);
  EXPECT_EQ(mode->GetFormat().Height(), 486);
  int dropped = 0;
  const std::string written = dir + "/captured.uyvy";
  EXPECT_EQ(CaptureToFile(mode, 100, 1440 * 486, written, &dropped), 100);
  RunStepping([&] { mode->Stop(); });
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(Shell("cmp " + source + " " + written + " && echo same"), "same\n") << "the captured pictures are the source's";
  const std::string probe = Shell("ffprobe -v error -f rawvideo -pixel_format uyvy422 -video_size 720x486 -count_frames "
                                "-show_entries stream=codec_name,width,height,pix_fmt,nb_read_frames -of csv=p=0 " +
                                written);
  EXPECT_EQ(probe, "rawvideo,720,486,uyvy422,100\n");
}

TEST_F(PCICaptureTest, A1080iV210CaptureIsTheSourceAndItsDenseLayoutUnpacksToIt) {
  const std::string dir = platform::testing::MakeTempFolder("capturev210");
  const std::string source = dir + "/source.v210";
  std::string why;
  ASSERT_TRUE(MakeSource(source, "1920x1080", "v210", 100, &why)) << why;
  const unsigned long frameBytes = 5120 * 1080;
  PlugCard();
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFile, source);
  ASSERT_NE(OpenConfig(), nullptr);
  VideoMode* mode = StartCapture("v210", 0x110);
  ASSERT_NE(mode, nullptr);
  int dropped = 0;
  const std::string written = dir + "/captured.v210";
  EXPECT_EQ(CaptureToFile(mode, 100, frameBytes, written, &dropped), 100);
  RunStepping([&] { mode->Stop(); });
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(Shell("cmp " + source + " " + written + " && echo same"), "same\n")
      << "the written file is the source ffmpeg wrote";

  // The card's dense 4800-byte lines of a picture unpack to its rows.
  const VideoFormat dense(fConfig, FourCC("v210"), 0x110 | 0x080);
  std::vector<uint8_t> slot(dense.GetMaxBytesPerFrame(0));
  std::ifstream in(source, std::ios::binary);
  std::vector<uint8_t> one(frameBytes);
  for (int f : {0, 57, 99}) {
    in.seekg(std::streamoff(f) * frameBytes);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(one.data()), frameBytes));
    const uint8_t* picture = one.data();
    PCIVideoFrame frame(dense, slot.data(), 0, nullptr);
    frame.ReadFromBuffer(picture, frameBytes, 1920);
    for (int l : {0, 1, 538, 1079}) {
      const uint8_t* packed = slot.data() + size_t(l) * 4800;
      const uint8_t* row = picture + size_t(l < 540 ? 2 * l : 2 * (l - 540) + 1) * 5120;
      std::vector<uint8_t> unpacked(5120, 0);
      // 48 samples of every 60 bytes back into 16 words.
      for (int g = 0; g < 80; ++g)
        for (int s = 0; s < 48; ++s) {
          uint32_t v = 0;
          for (int b = 0; b < 10; ++b) {
            const int bit = s * 10 + b;
            v |= ((packed[g * 60 + bit / 8] >> (bit % 8)) & 1u) << b;
          }
          uint32_t word;
          std::memcpy(&word, &unpacked[g * 64 + (s / 3) * 4], 4);
          word |= v << (10 * (s % 3));
          std::memcpy(&unpacked[g * 64 + (s / 3) * 4], &word, 4);
        }
      std::vector<uint8_t> masked(row, row + 5120);
      for (int w = 0; w < 1280; ++w) masked[w * 4 + 3] &= 0x3F;  // the two unused top bits of each word
      EXPECT_TRUE(unpacked == masked) << "frame " << f << " line " << l;
    }
  }
}

TEST_F(PCICaptureTest, AStoppedStreamBlanksTheRingOnceAndFlagsFlushOldFrames) {
  PlugCard();
  PCIVideoConfig* config = OpenConfig();
  ASSERT_NE(config, nullptr);
  VideoMode* mode = StartCapture("2vuy", 0x004);
  ASSERT_NE(mode, nullptr);
  Run(400);
  ASSERT_GT(mode->GetNumFramesReady(), 2u);
  mode->SetFlags(VideoMode::kFlush | VideoMode::kRecord);
  EXPECT_EQ(mode->GetFlags(), VideoMode::kRecord) << "flush is not kept";
  EXPECT_EQ(mode->GetNumFramesReady(), 0u) << "frames before counter - 2 are gone";
  EXPECT_TRUE(config->GetRecordIndicator());
  const VideoFormat before = mode->GetFormat();
  mode->SetFormat(VideoFormat(fConfig, FourCC("v210"), 0x110), 29.97);
  EXPECT_TRUE(mode->GetFormat() == before) << "an active mode keeps its format";
  Run(200);
  { auto frame = mode->GetFrame(); }  // the ring now holds pictures

  // Another client changes the raster: the driver stops the stream.
  PCIVideoServiceClient other(fService->Get(), nullptr, kUserClientTypeConfig);
  uint32_t word = 0;
  ASSERT_TRUE(other.ReadQuadlet(48, word));
  bool written = false;
  RunStepping([&] { written = other.WriteQuadlets(48, word ^ 0x100, 0, 0, 0); });
  ASSERT_TRUE(written);
  for (int i = 0; i < 500 && config->IsVideoRunning(); ++i) Step(2);
  ASSERT_FALSE(config->IsVideoRunning());
  auto* pci = dynamic_cast<PCIVideoMode*>(mode);
  ASSERT_NE(pci, nullptr);
  uint8_t* slot = pci->GetVideoBuffer();
  slot[0] = 0x33;
  EXPECT_EQ(mode->GetFrame(), nullptr);
  EXPECT_EQ(slot[0], 0x80) << "blanked";
  slot[0] = 0x33;
  EXPECT_EQ(mode->GetFrame(), nullptr);
  EXPECT_EQ(slot[0], 0x33) << "once";
  RunStepping([&] { mode->Stop(); });
  EXPECT_FALSE(mode->IsActive());
  EXPECT_EQ(pci->GetVideoBuffer(), nullptr) << "the ring goes with the stop";
}

}  // namespace
