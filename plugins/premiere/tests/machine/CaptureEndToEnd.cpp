// The loaded module captures from a simulated Gantrel-SDI on a booted
// machine, driven by the editor harness along the capture road: the
// card's frame-number pictures and two sine inputs become an AVI clip
// that ffprobe reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/RecorderRoad.h"
#include "platform/win32/files.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

using namespace premiere_host;

namespace {

constexpr const char16_t* kModuleFile = u"ZARNPremiereLib.prm";

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

class CaptureEndToEnd : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    fHost = std::make_unique<PremiereHost>();
    ASSERT_TRUE(fHost->InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
    ASSERT_TRUE(fHost->LoadModule(kModuleFile));
  }
  void TearDown() override {
    fHost->UnloadModule();
    EXPECT_TRUE(fHost->Faults().empty()) << fHost->Faults().front();
    fHost.reset();
    PCIVideoFixture::TearDown();
  }
  std::unique_ptr<PremiereHost> fHost;
};

}  // namespace

TEST_F(CaptureEndToEnd, A2vuyCaptureFromTheGantrelIsAnAviOfEveryFrameWithItsAudio) {
  PlugCard("2");
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFrameNumbers);
  ASSERT_TRUE(fCard->SetAudioSources({"sine:1000:0.5", "sine:1500:0.5"}));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Capture", nullptr));
  RecorderRoad road(*fHost, kPCIFamilyMask, 1);
  ASSERT_EQ(road.Startup(), 0);
  ASSERT_EQ(road.Open(), 0);
  ASSERT_EQ(road.SetActive(1), 0);
  int32_t result = -1;
  RunStepping([&] { result = road.Idle(); });
  ASSERT_EQ(result, 0);
  road.SetCapture(u"C:\\Capture\\clip.avi", true, true, 299);
  RunStepping([&] { result = road.PrepRecord8(); });
  ASSERT_EQ(result, 0);
  RunStepping([&] { result = road.StartRecord(); });
  ASSERT_EQ(result, 0);
  int32_t service = 0;
  for (int i = 0; i < 2000 && service == 0; ++i) {
    StepSettled(10);
    service = road.ServiceRecord();
  }
  EXPECT_EQ(service, 9);
  RunStepping([&] { result = road.StopRecord(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.CloseRecord(), 0);
  RunStepping([&] { result = road.Close(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.Shutdown(), 0);

  const std::string clip = platform::HostPath(u"C:\\Capture\\clip.avi");
  const std::string video = Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                  "stream=codec_tag_string,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                                  clip + "'");
  // ServiceRecord ends the clip once it holds 300 frames; frames the
  // device had delivered before the host's StopRecord (at most its ring of
  // eight) still go in.
  int width = 0, height = 0, count = 0;
  char tag[5] = {}, rate[16] = {};
  ASSERT_EQ(std::sscanf(video.c_str(), "%4[^,],%d,%d,%15[^,],%d", tag, &width, &height, rate, &count), 5) << video;
  EXPECT_EQ(std::string(tag), "UYVY");
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 480);
  // The card's NTSC picture runs at 29.97 whatever rate the fresh card's
  // mode word names: the clip carries the rate the pictures came at.
  EXPECT_EQ(std::string(rate), "30000/1001");
  EXPECT_GE(count, 300);
  EXPECT_LE(count, 308);
  const std::string audio = Shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels,"
                                  "sample_rate -of csv=p=0 '" + clip + "'");
  EXPECT_EQ(audio, "pcm_s16le,48000,2\n");
  // Every frame decodes, and each picture's first line starts with the
  // card's frame counter: consecutive, no frame lost or repeated.
  const std::string frames = Shell(
      "ffmpeg -v error -i '" + clip + "' -map 0:v -f rawvideo -pix_fmt uyvy422 - | /usr/bin/python3 -c \""
      "import sys,struct\n"
      "d=sys.stdin.buffer.read(); n=720*480*2; c=[struct.unpack('<I',d[i*n:i*n+4])[0] for i in range(len(d)//n)]\n"
      "print(len(c), all(b-a==1 for a,b in zip(c,c[1:])))\"");
  EXPECT_EQ(frames, std::to_string(count) + " True\n");
  // The samples of the frames at 29.97, and each channel's sine at its
  // frequency (numpy's FFT).
  const std::string sines = Shell(
      "ffmpeg -v error -i '" + clip + "' -map 0:a -f s16le -acodec pcm_s16le - | /usr/bin/python3 -c \""
      "import sys,numpy as np\n"
      "a=np.frombuffer(sys.stdin.buffer.read(),dtype='<i2').reshape(-1,2).astype(float)\n"
      "f=[int(round((np.argmax(np.abs(np.fft.rfft(a[:,k]))[1:])+1)*48000/len(a))) for k in (0,1)]\n"
      "print(len(a), f[0], f[1])\"");
  unsigned long samples = 0;
  int low = 0, high = 0;
  ASSERT_EQ(std::sscanf(sines.c_str(), "%lu %d %d", &samples, &low, &high), 3) << sines;
  // Exactly the frames' share (48000 / 29.97 samples each, rounded up),
  // however late the host's StopRecord comes: the sound the device took
  // after the last frame stays out.
  const double share = std::ceil(count * 48000 / 29.97);
  EXPECT_NEAR(static_cast<double>(samples), share, 1.0) << "frames " << count;
  EXPECT_EQ(low, 1000);
  EXPECT_EQ(high, 1500);
}
