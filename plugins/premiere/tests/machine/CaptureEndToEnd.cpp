// The loaded module captures from a simulated Gantrel-SDI on a booted
// machine, driven by the editor harness along the capture road: the
// card's frame-number pictures and two sine inputs become an AVI clip
// that ffprobe reads; its 1080i pictures, four sine inputs and the start
// timecode of the deck on its RS-422 port, opened by the editor's device
// control, become a P2 clip that ffprobe, mediainfo and the clip XML
// describe. So do a Quiven4's DVCPRO HD pictures, its four audio inputs
// and its deck, behind the FireWire video and interface drivers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "hardware/decks/NinePinDeck.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/premiere/DeviceRecords.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/RecorderRoad.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "plugins/premiere/tests/machine/ModuleOnCard.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FWVideoRecords.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

using namespace premiere_host;

namespace {

using premiere_test::kModuleFile;
using premiere_test::Shell;

class CaptureEndToEnd : public premiere_test::ModuleOnCard {};

}  // namespace

TEST_F(CaptureEndToEnd, A2vuyCaptureFromTheGantrelIsAnAviOfEveryFrameWithItsAudio) {
  PlugCard("2");
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFrameNumbers);
  ASSERT_TRUE(fCard->SetAudioSources({"sine:1000:0.5", "sine:1500:0.5"}));
  // Drive C outlives a run: an earlier run's capture folder goes first.
  std::filesystem::remove_all(platform::HostPath(u"C:\\Capture"));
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
  // ServiceRecord ends the clip once it holds 300 frames; frames the
  // device had delivered before the host's StopRecord (at most its ring of
  // eight) still go in.
  const premiere_test::ClipVideo video = premiere_test::ProbeClipVideo(clip);
  const int count = video.frames;
  EXPECT_EQ(video.tag, "UYVY");
  EXPECT_EQ(video.width, 720);
  EXPECT_EQ(video.height, 480);
  // The card's NTSC picture runs at 29.97 whatever rate the fresh card's
  // mode word names: the clip carries the rate the pictures came at.
  EXPECT_EQ(video.rate, "30000/1001");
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
  const premiere_test::ClipSines sines = premiere_test::ProbeClipSines(clip);
  // Exactly the frames' share (48000 / 29.97 samples each, rounded up),
  // however late the host's StopRecord comes: the sound the device took
  // after the last frame stays out.
  const double share = std::ceil(count * 48000 / 29.97);
  EXPECT_NEAR(static_cast<double>(sines.samples), share, 1.0) << "frames " << count;
  EXPECT_EQ(sines.left, 1000);
  EXPECT_EQ(sines.right, 1500);
}

namespace {

// One field of ffprobe's "key=value" listing, empty when absent.
std::string Field(const std::string& listing, const std::string& key) {
  const std::string at = "\n" + key + "=";
  const size_t found = ("\n" + listing).find(at);
  if (found == std::string::npos) return {};
  const size_t start = found + at.size() - 1;
  return listing.substr(start, listing.find('\n', start) - start);
}

// The editor's stored capture settings of a PCI device (big-endian words):
// 'dvh6' at 29.97 with 24-bit sound of the first four inputs.
void WriteP2Settings(char* block) {
  const uint32_t words[18] = {0x5A41524E, 0x5A504356, 0x20204241, 72, 299700, 0, 24, 48000, 1,
                              0,          1,          2,          3,  0xFFFFFFFF, 0xFFFFFFFF,
                              0x64766836 /* 'dvh6' */, 0x510, 1};
  for (int i = 0; i < 18; ++i)
    for (int b = 0; b < 4; ++b) block[i * 4 + b] = static_cast<char>(words[i] >> (24 - 8 * b));
}

// The P2 clip on the card under `card` (C:\Card): its video file DVCPRO HD
// 1080i at 29.97 with the deck's timecode, every frame decoding; one file
// per channel, each with the timecode and its sine (500, 1000, 1500 and
// 2000 Hz) and the frames' share of samples, at most `shortBy` fewer; the
// clip XML naming the deck's start timecode, drop-frame. Answers the video
// file's path.
std::string CheckP2Clip(const std::u16string& card, int frames, double shortBy) {
  const std::string mxfTimecode = "01:00:00;00";
  const std::string video = platform::HostPath(card + u"\\CONTENTS\\VIDEO\\0001AB.MXF");
  const std::string format = Shell("ffprobe -v error -show_entries format_tags=timecode -of default=nw=1 '" + video +
                                   "'");
  EXPECT_EQ(Field(format, "TAG:timecode"), mxfTimecode) << format;
  const std::string stream = Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                   "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" +
                                   video + "'");
  EXPECT_EQ(Field(stream, "codec_name"), "dvvideo") << stream;
  EXPECT_EQ(Field(stream, "width"), "1280");
  EXPECT_EQ(Field(stream, "height"), "1080");
  EXPECT_EQ(Field(stream, "r_frame_rate"), "30000/1001");
  const int count = std::atoi(Field(stream, "nb_read_frames").c_str());
  EXPECT_GE(count, frames);
  EXPECT_LE(count, frames + 8);
  EXPECT_EQ(Shell("ffmpeg -v error -i '" + video + "' -f null - 2>&1"), "") << "every frame decodes";
  EXPECT_EQ(Shell("mediainfo --Inform='General;%Format%|%Format_Profile%' '" + video + "'"), "MXF|OP-Atom\n");
  // Interlaced, as the file says it and the tools read it: the picture
  // descriptor's frame layout (separate fields, 1), ffprobe's field order
  // and mediainfo's scan type; and no XMP file, which only progressive
  // clips get.
  EXPECT_EQ(Shell("mediainfo --Inform='Video;%ScanType%' '" + video + "'"), "Interlaced\n");
  const std::string order = Shell("ffprobe -v error -select_streams v:0 -show_entries stream=field_order "
                                  "-of default=nw=1:nk=1 '" + video + "'");
  EXPECT_TRUE(order == "tt\n" || order == "bb\n" || order == "tb\n" || order == "bt\n") << order;
  // The header's local sets, read as any MXF reader does: the picture
  // descriptor's FrameLayout (local tag 0x320C).
  EXPECT_EQ(Shell("/usr/bin/python3 -c \""
                  "import sys\n"
                  "d=open(sys.argv[1],'rb').read(65536); p=0; out=[]\n"
                  "while p+17<=len(d) and d[p:p+2]==bytes([6,14]):\n"
                  "    b=d[p+16]; n=1 if b<128 else 1+(b&127); L=b if b<128 else int.from_bytes(d[p+17:p+16+n],'big')\n"
                  "    v=p+16+n\n"
                  "    if d[p+4:p+6]==bytes([2,0x53]):\n"
                  "        q=v\n"
                  "        while q+4<=v+L:\n"
                  "            t=int.from_bytes(d[q:q+2],'big'); l=int.from_bytes(d[q+2:q+4],'big')\n"
                  "            if t==0x320C: out.append(d[q+4])\n"
                  "            q+=4+l\n"
                  "    p=v+L\n"
                  "print(out)\" '" + video + "'"),
            "[1]\n")
      << "one picture descriptor, its frame layout separate fields";
  EXPECT_EQ(Shell("ls '" + platform::HostPath(card + u"\\CONTENTS\\CLIP") + "' | grep -ci xmp"), "0\n");

  const double share = std::ceil(count * 48000 / 29.97);
  const int frequencies[4] = {500, 1000, 1500, 2000};
  for (int c = 0; c < 4; ++c) {
    const std::u16string path = card + u"\\CONTENTS\\AUDIO\\0001AB0" + std::u16string(1, char16_t(u'0' + c)) + u".MXF";
    const std::string audio = platform::HostPath(path);
    SCOPED_TRACE(audio);
    const std::string listing = Shell("ffprobe -v error -select_streams a:0 -show_entries "
                                      "format_tags=timecode:stream=codec_name,channels,"
                                      "sample_rate -of default=nw=1 '" + audio + "'");
    EXPECT_EQ(Field(listing, "TAG:timecode"), mxfTimecode) << listing;
    EXPECT_EQ(Field(listing, "codec_name"), "pcm_s24le");
    EXPECT_EQ(Field(listing, "channels"), "1");
    EXPECT_EQ(Field(listing, "sample_rate"), "48000");
    const std::string sine = Shell(
        "ffmpeg -v error -i '" + audio + "' -f s32le -acodec pcm_s32le - | /usr/bin/python3 -c \""
        "import sys,numpy as np\n"
        "a=np.frombuffer(sys.stdin.buffer.read(),dtype='<i4').astype(float)\n"
        "print(len(a), int(round((np.argmax(np.abs(np.fft.rfft(a))[1:])+1)*48000/len(a))))\"");
    unsigned long samples = 0;
    int frequency = 0;
    EXPECT_EQ(std::sscanf(sine.c_str(), "%lu %d", &samples, &frequency), 2) << sine;
    EXPECT_LE(static_cast<double>(samples), share + 1.0) << "frames " << count;
    EXPECT_GE(static_cast<double>(samples), share - 1.0 - shortBy) << "frames " << count;
    EXPECT_NEAR(frequency, frequencies[c], 2);
  }

  const std::string xml = Shell("cat '" + platform::HostPath(card + u"\\CONTENTS\\CLIP\\0001AB.XML") + "'");
  EXPECT_NE(xml.find("<StartTimecode>01:00:00:00</StartTimecode>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("DropFrameFlag=\"true\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Codec>DV100_1080/59.94i</Codec>"), std::string::npos);
  EXPECT_NE(xml.find("<FrameRate DropFrameFlag=\"true\">59.94i</FrameRate>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Duration>" + std::to_string(count) + "</Duration>"), std::string::npos);
  return video;
}

}  // namespace

TEST_F(CaptureEndToEnd, ADvh6CaptureFromTheGantrelIsAP2ClipThatStartsAtTheDecksTimecode) {
  // The deck parks a frame before one hour, counting 29.97 drop-frame.
  PlugCard("2", "deck=9pin:00:59:59;29");
  fCard->SetCaptureSource(hardware::PciVideoCard::Source::kFrameNumbers);
  ASSERT_TRUE(fCard->SetAudioSources({"sine:500:0.5", "sine:1000:0.5", "sine:1500:0.5", "sine:2000:0.5"}));
  std::filesystem::remove_all(platform::HostPath(u"C:\\Card"));
  for (const char16_t* folder : {u"C:\\Card", u"C:\\Card\\CONTENTS", u"C:\\Card\\CONTENTS\\VIDEO"})
    ASSERT_TRUE(CreateDirectoryW(folder, nullptr));

  // The editor's device control opens the deck of the PCI device.
  DeviceRecord device{};
  char name[kDeviceNameBufferBytes] = {};
  device.fSuites = &fHost->GetSuites();
  device.fNameBuffer = name;
  device.fDisplayNameBuffer = name;
  char* devicePtr = reinterpret_cast<char*>(&device);
  int32_t opened = -1;
  RunStepping([&] { opened = fHost->CallDevice(0, &devicePtr, 2); });
  ASSERT_EQ(opened, 0);

  constexpr int kFrames = 60;
  char* settings = fHost->NewClearBlock(72);
  WriteP2Settings(settings);
  RecorderRoad road(*fHost, kPCIFamilyMask, 2);
  road.fOpenRecord.fSettingsData = settings;
  ASSERT_EQ(road.Startup(), 0);
  ASSERT_EQ(road.Open(), 0);
  ASSERT_EQ(road.SetActive(1), 0);
  int32_t result = -1;
  RunStepping([&] { result = road.Idle(); });
  ASSERT_EQ(result, 0);
  ASSERT_FALSE(road.fFormatCalls.empty());
  EXPECT_EQ(road.fFormatCalls.back().width, 1280);
  EXPECT_EQ(road.fFormatCalls.back().height, 1080);
  EXPECT_EQ(+road.fFormatCalls.back().rate.fRate, 30000);
  EXPECT_EQ(+road.fFormatCalls.back().rate.fScale, 1001);
  // The card's video runs now and carries the deck's replies: the device
  // control sees the parked deck.
  int32_t status = -1;
  for (int i = 0; i < 200 && !(status == 0 && device.fTimecode == 107891); ++i) {
    device.fCommand = 1;
    RunStepping([&] { status = fHost->CallDevice(2, &devicePtr, 2); });
    StepSettled(20);
  }
  ASSERT_EQ(+device.fTimecode, 107891) << "00:59:59;29 at 29.97 drop-frame";

  road.SetCapture(u"C:\\Card\\CONTENTS\\VIDEO\\0001AB.MXF", true, true, kFrames - 1);
  RunSettled([&] { result = road.PrepRecord8(); });
  ASSERT_EQ(result, 0);
  // The editor records and the tape starts as the recorder waits for the
  // deck's next timecode: the clip starts at the first frame the tape
  // moves to, one hour.
  device.fCommand = 2;
  device.fMode = 1;
  status = -1;
  RunSettled([&] { result = road.StartRecord(); },
             [&](int step) {
               if (step == 10) status = fHost->CallDevice(2, &devicePtr, 2);
             });
  ASSERT_EQ(status, 0);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(std::string(road.fFileInfo.fTimecodeText), "01;00;00;00");
  // The host's records are packed: a field is copied (unary +) before the
  // check takes a reference to it.
  EXPECT_EQ(+road.fFileInfo.fRate, 30000);
  EXPECT_EQ(+road.fFileInfo.fScale, 1001);
  int32_t service = 0;
  for (int i = 0; i < 2000 && service == 0; ++i) {
    StepSettled(10);
    service = road.ServiceRecord();
  }
  EXPECT_EQ(service, 9);
  RunSettled([&] { result = road.StopRecord(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.CloseRecord(), 0);
  RunStepping([&] { result = road.Close(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.Shutdown(), 0);
  RunStepping([&] { fHost->CallDevice(3, &devicePtr, 2); });
  fHost->FreeBlock(settings);

  // The clip: exactly the frames' share of each sine.
  CheckP2Clip(u"C:\\Card", kFrames, 0);
}

namespace {

// The editor's stored capture settings of a FireWire device (big-endian
// words): HD SDI (input 7) at 29.97 with 24-bit sound of the first four
// inputs.
void WriteFireWireSettings(char* block) {
  const uint32_t words[15] = {0x5A41524E, 0x5A465756, 0x20204241, 60, 299700, 7, 24, 48000, 1,
                              0,          1,          2,          3,  0xFFFFFFFF, 0xFFFFFFFF};
  for (int i = 0; i < 15; ++i)
    for (int b = 0; b < 4; ++b) block[i * 4 + b] = static_cast<char>(words[i] >> (24 - 8 * b));
}

// The module on a Quiven4 behind the FireWire video driver: its picture a
// DVCPRO HD file ffmpeg made, its RS-422 port a simulated deck, and its
// audio, which goes through the interface driver (loaded too), four sine
// inputs. The unit reports a vertical sync each frame period, stamped with
// the bus time it fell on, and with it its status word (the simulated unit
// sends neither of its own).
class QuivenCaptureEndToEnd : public VideoMachineFixture {
 protected:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    if (HasFatalFailure()) return;
    fHost = std::make_unique<PremiereHost>();
    ASSERT_TRUE(fHost->InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
    ASSERT_TRUE(fHost->LoadModule(kModuleFile));
  }
  void TearDown() override {
    if (fHost) {
      fHost->UnloadModule();
      EXPECT_TRUE(fHost->Faults().empty()) << fHost->Faults().front();
      fHost.reset();
    }
    RunWhile([] {
      DestroyFWVideoSession();
      zarnfw::DestroyApiSession();
    });
    fNode.reset();
    VideoMachineFixture::TearDown();
  }
  void LoadMoreDrivers() override {
    ASSERT_TRUE(InstallInterfaceDriver(*fMachine));
    ASSERT_EQ(fMachine->LoadDriver(kInterfaceDriverServiceName), STATUS_SUCCESS);
    fInterfaceLoaded = true;
  }
  void UnloadMoreDrivers() override {
    if (fInterfaceLoaded) fMachine->UnloadDriver(kInterfaceDriverServiceName);
  }
  // The unit's video (product 36) and audio (product 33) sides.
  void PlugQuiven4(const std::string& picture, const std::string& deck, const std::string& sources) {
    for (uint32_t slot : Plug("firewire Quiven4 product=36 video=1 unique=0x5A524E0000240001 deck=" + deck +
                              " picture=dv:" + picture + "\n"
                              "firewire Quiven4 product=33 unique=0x5A524E0000210001 sources=" + sources))
      if (auto unit = std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot))) fNode = unit->NodePtr();
    ASSERT_NE(fNode, nullptr);
    // Until the library finds the unit.
    for (int i = 0; i < 100 && FireWireVideoServiceFactory().GetNumServices() == 0; ++i) Steps(20);
  }
  // The FPGA configuration files the build wrote, into the resources
  // folder of the module and the video library, as the product's setup
  // installs them: the library uploads the one a mode needs.
  static void InstallFPGAImages() {
    char16_t programs[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, reinterpret_cast<LPWSTR>(programs)), S_OK);
    const std::u16string folder = std::u16string(programs) + u"\\ZARN\\Video\\Adobe Support\\Resources\\Quiven4";
    SHCreateDirectoryExW(nullptr, reinterpret_cast<LPCWSTR>(folder.c_str()), nullptr);
    int installed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZARN_FPGA_IMAGES_DIR) + "/Quiven4")) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_GE(image.size(), 8u) << entry.path();
      std::u16string name;
      for (char c : entry.path().filename().string()) name.push_back(static_cast<char16_t>(c));
      ASSERT_TRUE(platform::WriteFileAtomically(platform::HostPath(folder + u"\\" + name), image));
      ++installed;
    }
    ASSERT_GT(installed, 0);
  }
  // One millisecond of the machine: the bus (the unit reports its vertical
  // syncs and status by itself), the kernel settled, and the library's
  // session and the interface driver's notifications taken before the
  // clock moves.
  void Step() {
    platform::Clock::Advance(kStep);
    fBuses->Settle1394();
    platform::wdm::SettleKernel(true, 20);
    platform::Clock::WaitForMachineThreadsAsleep(2000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) {
      Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
      const uint8_t* ring = session ? session->Ring() : nullptr;
      uint32_t producer = 0, consumer = 0;
      if (ring) {
        std::memcpy(&producer, ring + kFWVideoProducerAt, 4);
        std::memcpy(&consumer, ring + kFWVideoConsumerAt, 4);
      }
      // The interface driver's notifications only while no other thread
      // of the test works: that work may hold the session's lock while it
      // waits on the clock.
      if (producer == consumer && (fBusy || !zarnfw::Dispatcher().SessionHasPendingNotifications())) break;
      std::this_thread::yield();
    }
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
  void Steps(int ms) {
    for (int i = 0; i < ms; ++i) Step();
  }
  // The work on a thread of its own while the clock steps; `atStep` runs
  // on this thread before each step.
  void RunStepping(const std::function<void()>& work, const std::function<void(int)>& atStep = nullptr,
                   bool drain = false) {
    std::atomic<bool> done{false};
    fBusy = !drain;
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) {
      if (atStep) atStep(i);
      Step();
    }
    worker.join();
    fBusy = false;
  }
  static constexpr platform::Ticks kStep = platform::kTicksPerMillisecond;
  std::unique_ptr<PremiereHost> fHost;
  std::shared_ptr<hardware::FwVideoNode> fNode;
  bool fInterfaceLoaded = false;
  bool fBusy = false;  // a thread of the test works beside the steps
};

}  // namespace

TEST_F(QuivenCaptureEndToEnd, ADvh6CaptureFromTheQuiven4IsAP2ClipThatStartsAtTheDecksTimecode) {
  // A DVCPRO HD 1080i picture at 29.97, which the unit sends as 'dvh6'.
  const std::string picture = platform::HostPath(u"C:\\dvcprohd.dif");
  ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x1080:rate=30000/1001 -frames:v 8 "
                  "-c:v dvvideo -pix_fmt yuv422p -flags +ildct+ilme -f dv '" + picture + "' 2>&1"),
            "");
  // The deck parks a frame before one hour, counting 29.97 drop-frame.
  PlugQuiven4(picture, "9pin:00:59:59;29", "sine:500:0.5,sine:1000:0.5,sine:1500:0.5,sine:2000:0.5");
  if (HasFatalFailure()) return;
  const VideoFormat dvh6(std::make_unique<FireWireVideoFormat>(0x64766836, static_cast<VideoFormat::Flags>(0x10)));
  fNode->SetPacketBytes(static_cast<uint32_t>(dvh6.GetFireWireVideoFormat()->GetMaxFWPacketSize(36, 29.97)));
  std::filesystem::remove_all(platform::HostPath(u"C:\\QuivenCard"));
  for (const char16_t* folder : {u"C:\\QuivenCard", u"C:\\QuivenCard\\CONTENTS", u"C:\\QuivenCard\\CONTENTS\\VIDEO"})
    ASSERT_TRUE(CreateDirectoryW(folder, nullptr));

  constexpr int kFrames = 60;
  char* settings = fHost->NewClearBlock(60);
  WriteFireWireSettings(settings);
  RecorderRoad road(*fHost, kFireWireFamilyMask, 11);
  road.fOpenRecord.fSettingsData = settings;
  ASSERT_EQ(road.Startup(), 0);
  InstallFPGAImages();
  if (HasFatalFailure()) return;
  // The unit captures, as the console's capture setting sets it.
  {
    FireWireVideoServiceFactory factory;
    ASSERT_GE(factory.GetNumServices(), 1u);
    VideoConfigPtr config = factory.GetNthService(0).CreateVideoConfig();
    FireWireVideoConfig* fw = config.get() ? config->GetFireWireVideoConfig(false) : nullptr;
    ASSERT_NE(fw, nullptr);
    RunStepping([&] {
      Orvanta::GlobalMutex::WithLock lock;
      if (fw->IsPlaybackOnly()) fw->SetPlaybackOnly(false);
      // 1080 interlaced, as its console's capture format sets it: a 'dvh6'
      // format does not name its scan, so the unit's raster stands.
      VideoConfig::FireWireConfigMode* capture = fw->GetFireWireCaptureConfigMode();
      capture->SetResolutionCode(1024);
      capture->Apply();
    });
  }
  // The unit's audio runs at 48 kHz, as its audio console sets it.
  uint32_t rate = 0;
  RunStepping([&] {
    zarnfw::FWCnslException record("CaptureEndToEnd", __LINE__);
    if (zarnfw::GetSampleRate(record.Status()) != 48000 && record.code == 0)
      zarnfw::SetSampleRate(record.Status(), 48000, 0);
    rate = record.code == 0 ? zarnfw::GetSampleRate(record.Status()) : 0;
  });
  Steps(200);
  ASSERT_EQ(rate, 48000u);

  // The editor's device control opens the deck of the FireWire device.
  DeviceRecord device{};
  char name[kDeviceNameBufferBytes] = {};
  device.fSuites = &fHost->GetSuites();
  device.fNameBuffer = name;
  device.fDisplayNameBuffer = name;
  char* devicePtr = reinterpret_cast<char*>(&device);
  int32_t opened = -1;
  RunStepping([&] { opened = fHost->CallDevice(0, &devicePtr, 1); });
  ASSERT_EQ(opened, 0);

  ASSERT_EQ(road.Open(), 0);
  ASSERT_EQ(road.SetActive(1), 0);
  int32_t result = -1;
  RunStepping([&] { result = road.Idle(); });
  ASSERT_EQ(result, 0);
  ASSERT_FALSE(road.fFormatCalls.empty());
  EXPECT_EQ(road.fFormatCalls.back().width, 1280);
  EXPECT_EQ(road.fFormatCalls.back().height, 1080);
  EXPECT_EQ(+road.fFormatCalls.back().rate.fRate, 30000);
  EXPECT_EQ(+road.fFormatCalls.back().rate.fScale, 1001);
  int32_t status = -1;
  for (int i = 0; i < 200 && !(status == 0 && device.fTimecode == 107891); ++i) {
    device.fCommand = 1;
    RunStepping([&] { status = fHost->CallDevice(2, &devicePtr, 1); });
    Steps(20);
  }
  ASSERT_EQ(+device.fTimecode, 107891) << "00:59:59;29 at 29.97 drop-frame";

  road.SetCapture(u"C:\\QuivenCard\\CONTENTS\\VIDEO\\0001AB.MXF", true, true, kFrames - 1);
  RunStepping([&] { result = road.PrepRecord8(); });
  ASSERT_EQ(result, 0);
  device.fCommand = 2;
  device.fMode = 1;
  status = -1;
  // The device control's play runs on a thread of its own, as the
  // editor's does: the deck controller may keep it waiting for the unit's
  // next vertical sync, which only a step of the clock brings.
  std::atomic<bool> played{false};
  std::thread player;
  RunStepping([&] { result = road.StartRecord(); },
              [&](int step) {
                if (step == 10)
                  player = std::thread([&] {
                    status = fHost->CallDevice(2, &devicePtr, 1);
                    played = true;
                  });
              });
  for (int i = 0; i < 100000 && player.joinable() && !played; ++i) Step();
  if (player.joinable()) player.join();
  ASSERT_EQ(status, 0);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(std::string(road.fFileInfo.fTimecodeText), "01;00;00;00");
  int32_t service = 0;
  for (int i = 0; i < 5000 && service == 0; ++i) {
    Steps(5);
    service = road.ServiceRecord();
  }
  EXPECT_EQ(service, 9);
  RunStepping([&] { result = road.StopRecord(); }, nullptr, true);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.CloseRecord(), 0);
  RunStepping([&] { result = road.Close(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(road.Shutdown(), 0);
  RunStepping([&] { fHost->CallDevice(3, &devicePtr, 1); });
  fHost->FreeBlock(settings);

  // The frames' share, less at most the last frame's and a driver block:
  // the unit's last samples come after its last picture, and the simulated
  // unit stamps its pictures with the harness's syncs rather than with a
  // sync of its own.
  const std::string video = CheckP2Clip(u"C:\\QuivenCard", kFrames, 2 * 48000 / 29.97);
  // The unit's frames are the file's: each captured picture decodes to
  // one of the source's.
  const std::string same = Shell(
      "ffmpeg -v error -i '" + picture + "' -f framemd5 - | grep -v '^#' | cut -d, -f6 | sort -u > '" + picture +
      ".md5' && ffmpeg -v error -i '" + video + "' -f framemd5 - | grep -v '^#' | cut -d, -f6 | sort -u | "
      "comm -23 - '" + picture + ".md5' | wc -l");
  EXPECT_EQ(same, "0\n") << "pictures that are none of the source's";
}
