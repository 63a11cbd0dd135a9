// zarn-video-services capture --device <short name> [--deck <hh:mm:ss:ff>]
//     --frames <n> [--no-audio | --audio-buffer <frames>] [--machine <file>] <out>:
// captures as a capture program does. With --machine it boots a machine
// with the FireWire video driver and the description's units (the video
// interface's line carries its picture and its deck) and installs the
// package into it (the FPGA configuration files the library uploads among
// it); without, it attaches to the machine that serves the machine root
// (zarn-machine serve), whose package is installed and whose clock runs
// by itself. With --deck it cues the deck on the interface's RS-422 port
// to the timecode through the library's deck controller and plays it;
// then it captures the interface's PAL DV stream through its capture
// mode. <out>.dv holds the frames, with a deck each stamped in its subcode
// with the deck's timecode of the frame (the cue point and on: the deck
// plays at the frame rate from it). A stalled stream or a damaged frame
// restarts the stream inside the library, and the capture goes on.
// The unit's audio is an audio device of the interface driver: its first
// two inputs at 48000 Hz, captured through the library's audio class from
// the first frame's picture on, go to <out>.wav (24-bit). The capture
// mode then runs with the client doing the audio: frames come while the
// unit reports its picture and its audio locked. --audio-buffer sets the
// interface driver's largest buffer up to that many frames first (on a
// machine that runs by itself a capture takes a long one, as a late
// buffer switch there loses a buffer); --no-audio leaves the audio out.
//
//   cued 01:00:00:00
//   captured 250 frames, 0 dropped
//   captured 480000 audio frames of 2 inputs at 48000 Hz (blocks of 512)
//
// Exit status 0 when every frame came, none was dropped, and the audio
// holds the frames' length within one block.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/InterfaceApi.h"
#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "framework/items/ResourceAccess.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/settle.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/shell.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FWVideoRecords.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/firewire/FPGAConfigurations.h"
#include "tools/package/Package.h"
#include "video/lib/firewire/FireWireCaptureMode.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "tools/zarn-video-services/CaptureAudio.h"
#include "tools/zarn-video-services/StillClock.h"

namespace {

constexpr unsigned long kDVCProPAL = 0x64767070;  // 'dvpp'
constexpr uint32_t kFramesPerSecond = 25;
constexpr uint32_t kDifFrame = 144000;
constexpr uint32_t kSequence = 12000;
constexpr uint32_t kBlock = 80;
constexpr uint32_t kAudioRate = 48000;
constexpr uint32_t kAudioInputs = 2;
constexpr uint32_t kFramePeriodCycles = 8000 / kFramesPerSecond;

std::string Narrow(const UString& text) {
  std::string out;
  for (const char16_t* at = text.c_str(); *at; ++at) out += *at < 0x80 ? static_cast<char>(*at) : '?';
  return out;
}

// "hh:mm:ss:ff" at 25 frames per second.
bool ParseTimecode(const std::string& text, uint32_t* frame) {
  unsigned h = 0, m = 0, s = 0, f = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u:%2u%c", &h, &m, &s, &f, &tail) != 4) return false;
  if (h > 23 || m > 59 || s > 59 || f >= kFramesPerSecond) return false;
  *frame = ((h * 60 + m) * 60 + s) * kFramesPerSecond + f;
  return true;
}

std::string FormatTimecode(uint32_t frame) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", frame / (3600 * kFramesPerSecond) % 24,
                frame / (60 * kFramesPerSecond) % 60, frame / kFramesPerSecond % 60, frame % kFramesPerSecond);
  return text;
}

uint8_t Bcd(uint32_t value) { return static_cast<uint8_t>((value / 10) << 4 | (value % 10)); }

// The timecode pack (0x13) in every sync block of both subcode blocks of
// every sequence of the DIF frame, as a deck's recorder writes them.
void StampTimecode(uint8_t* frame, uint32_t position) {
  const uint8_t pack[5] = {0x13, Bcd(position % kFramesPerSecond), Bcd(position / kFramesPerSecond % 60),
                           Bcd(position / (60 * kFramesPerSecond) % 60),
                           Bcd(position / (3600 * kFramesPerSecond) % 24)};
  for (uint32_t s = 0; s < kDifFrame / kSequence; ++s)
    for (uint32_t b = 1; b <= 2; ++b)
      for (uint32_t sync = 0; sync < 6; ++sync)
        std::memcpy(frame + s * kSequence + b * kBlock + 3 + sync * 8 + 3, pack, sizeof pack);
}

struct Options {
  std::string device;
  bool deck = false;
  uint32_t cue = 0;
  bool attached = false;  // on the served machine, whose clock runs by itself
  bool audio = true;
  uint32_t audioBuffer = 0;  // frames, 0: the driver's as it stands
  uint32_t frames = 0;
  std::string out;
  hardware::MachineDescription description;
};

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-video-services capture --device <name> [--deck <hh:mm:ss:ff>] --frames <n> "
               "[--no-audio | --audio-buffer <frames>] [--machine <description file>] <out>\n");
  return 2;
}

class Capture {
 public:
  Capture(platform::bus::Buses* buses, const Options& options) : fBuses(buses), fOptions(options) {}

  // Moves the clock a step and lets the bus, the driver and the session's
  // notification thread finish what the step started.
  void Step(int ms) {
    if (fOptions.attached) {
      Sleep(static_cast<DWORD>(ms));
      return;
    }
    platform::Clock::AdvanceMs(ms);
    Settle();
  }
  void Settle() {
    if (fOptions.attached) return;
    fBuses->Settle1394();
    platform::wdm::SettleKernel(true, 20);
    // The drivers' threads (the interface engine's packet work among them)
    // finish what the step woke before the clock moves again.
    platform::Clock::WaitForMachineThreadsAsleep(100);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
      const uint8_t* ring = session ? session->Ring() : nullptr;
      uint32_t producer = 0, consumer = 0;
      if (ring) {
        std::memcpy(&producer, ring + kFWVideoProducerAt, 4);
        std::memcpy(&consumer, ring + kFWVideoConsumerAt, 4);
      }
      // And the buffer switches of the unit's audio, which the interface
      // driver's session hands out on its own thread.
      if (producer == consumer && !zarnfw::Dispatcher().SessionHasPendingNotifications()) return;
      std::this_thread::yield();
    }
  }
  // The work on a thread of its own while the machine settles and its
  // clock moves on.
  void RunWhile(const std::function<void()>& work) {
    if (fOptions.attached) {
      work();
      return;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    // Without waiting for the session's ring: the work may hold the lock
    // its notification thread takes.
    for (int i = 0; i < 200000 && !done; ++i) {
      fBuses->Settle1394();
      platform::wdm::SettleKernel(true, 20);
      if (!done) platform::Clock::AdvanceMs(1);
    }
    worker.join();
  }

  int Run() {
    FireWireVideoServiceFactory factory;
    std::unique_ptr<VideoService> service;
    for (unsigned long i = 0; i < factory.GetNumServices(); ++i) {
      const VideoService candidate = factory.GetNthService(i);
      if (Narrow(candidate.GetShortName()) == fOptions.device) service = std::make_unique<VideoService>(candidate);
    }
    if (!service) {
      std::fprintf(stderr, "zarn-video-services: no FireWire video device %s\n", fOptions.device.c_str());
      return 1;
    }
    VideoConfigPtr config = service->CreateVideoConfig();
    // A unit never set up starts playback-only; a capture turns that off,
    // as the console's capture setting does.
    if (FireWireVideoConfig* fw = config.get() ? config->GetFireWireVideoConfig(false) : nullptr)
      RunWhile([&] {
        Orvanta::GlobalMutex::WithLock lock;
        if (fw->IsPlaybackOnly()) fw->SetPlaybackOnly(false);
      });
    VideoIsocPtr isoc = service->CreateVideoIsoc(config, 10);
    if (!isoc.get()) {
      std::fprintf(stderr, "zarn-video-services: %s has no capture\n", fOptions.device.c_str());
      return 1;
    }
    bool claimed = false;
    RunWhile([&] { claimed = isoc->Claim(); });
    auto* mode = claimed ? dynamic_cast<FireWireCaptureMode*>(isoc->GetCaptureMode()) : nullptr;
    if (!mode) {
      std::fprintf(stderr, "zarn-video-services: the capture of %s could not be claimed\n", fOptions.device.c_str());
      return 1;
    }

    // The deck: cued, then played as the capture starts. Frame k of the
    // capture is the tape's frame k from where the deck said it parked.
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<FireWireVideoServiceFactory>(); });
    zarn::Sony9PinMaster deck(uint64_t{1} << service->GetSoftwareID());
    bool cued = !fOptions.deck;
    uint32_t parked = 0;
    if (fOptions.deck) RunWhile([&] {
      if (!deck.Open()) return;
      zarn::Sony9PinMaster::SetRateInfo(deck.GetConfig(), kFramesPerSecond, false);
      // The cue starts from where the deck says it is.
      for (int i = 0; i < 500 && !(deck.IsDeckAvailable() && deck.HasRecentReply() && deck.GetCurrentFrame()); ++i)
        Sleep(10);
      deck.Goto(fOptions.cue);
      for (int i = 0; i < 3000 && !cued; ++i) {
        Sleep(10);
        parked = deck.GetCurrentFrame();
        cued = parked == fOptions.cue && deck.GetTransportState() == zarn::Sony9PinMaster::kIdle;
      }
    });
    if (!cued) {
      std::fprintf(stderr, "zarn-video-services: the deck did not cue to %s (at %s, transport state %u)\n",
                   FormatTimecode(fOptions.cue).c_str(), FormatTimecode(parked).c_str(), deck.GetTransportState());
      RunWhile([&] { deck.Close(); });
      return 1;
    }
    if (fOptions.deck) std::printf("cued %s\n", FormatTimecode(parked).c_str());

    // The audio runs before the picture does, so the first frame's samples
    // are in the rings when it is placed.
    CaptureAudio audio([this](const std::function<void()>& work) { RunWhile(work); });
    std::string audioError;
    if (fOptions.audio &&
        !audio.Start(*service, config, kAudioRate, kAudioInputs, kFramesPerSecond, fOptions.audioBuffer, &audioError)) {
      std::fprintf(stderr, "zarn-video-services: the audio of %s did not start: %s\n", fOptions.device.c_str(),
                   audioError.c_str());
      RunWhile([&] { deck.Close(); });
      return 1;
    }

    const VideoFormat format(config, kDVCProPAL, VideoFormat::k625Lines | VideoFormat::kInterlaced);
    mode->SetFormat(format, kFramesPerSecond);
    bool started = false;
    // The tape runs on by itself once it plays; the controller's polls
    // are not kept up during the capture, whose stream they would share
    // the session with.
    bool playing = !fOptions.deck;
    RunWhile([&] {
      if (fOptions.deck) {
        deck.Play();
        for (int i = 0; i < 200 && !(playing = deck.IsPlaying()); ++i) Sleep(2);
        deck.Close();
      }
      // The audio is this program's: frames come while the unit's picture
      // and its audio are locked.
      started = mode->Start(fOptions.audio ? VideoMode::kClientDoesAudio : 0);
    });
    if (!started) {
      std::fprintf(stderr, "zarn-video-services: the capture did not start (error %d)\n",
                   static_cast<int>(dynamic_cast<FireWireVideoIsoc&>(*isoc.get()).GetStartError()));
      RunWhile([&] { deck.Close(); });
      return 1;
    }
    auto& fwIsoc = dynamic_cast<FireWireVideoIsoc&>(*isoc.get());
    const size_t frameBytes = format.BytesPerFrame();
    std::vector<uint8_t> captured;
    const size_t total = frameBytes * fOptions.frames;
    captured.reserve(total);
    int dropped = 0;
    // A frame period is 40 ms; the steps are short enough that the ring
    // never fills however the frames fall.
    for (int step = 0; step < 20000 && captured.size() < total; ++step) {
      Step(8);
      while (captured.size() < total) {
        // A stalled stream is started again inside, waiting on the clock.
        std::unique_ptr<VideoMode::AutoFrame> frame;
        uint32_t taken = 0;
        const auto take = [&] {
          frame = mode->GetFrame();
          if (frame) taken = fwIsoc.GetCycleTime();
        };
        if (fOptions.attached)
          take();
        else
          RunWithClockStill(take);
        if (!frame) break;
        if (mode->WasFrameDropped()) ++dropped;
        const size_t at = captured.size();
        captured.resize(at + frameBytes);
        frame->Get()->WriteToBuffer(captured.data() + at, static_cast<unsigned long>(frameBytes), 0, false, 0);
        // The frame's vertical sync as the unit reported it; before the
        // unit's first sync reached the capture (a frame stamped 0), the
        // bus's time when the frame had come whole, less a frame period,
        // stands in for its start.
        const uint32_t vsync = static_cast<uint32_t>(frame->Get()->GetVSyncTimestamp());
        if (fOptions.audio) audio.AddFrame(vsync ? vsync : zarnfw::SubTimestamp(taken, kFramePeriodCycles << 12));
        frame->Submit();
      }
      audio.DeliverFrames(platform::Clock::Now());
    }
    mode->Stop();
    // The frames not yet handed over, at the frame rate, and the last
    // frames' samples, which come with the blocks after them.
    for (int step = 0; step < 1000 && audio.Waiting() > 0; ++step) {
      Step(8);
      audio.DeliverFrames(platform::Clock::Now());
    }
    for (int step = 0; step < 12; ++step) Step(8);
    audio.Finish();
    if (fOptions.deck) RunWhile([&] {
      if (deck.Open()) deck.Stop();
      deck.Close();
    });
    PreferredDevice::SetFactoryMaker(nullptr);
    const size_t count = captured.size() / frameBytes;
    if (fOptions.deck)
      for (size_t k = 0; k < count; ++k)
        StampTimecode(captured.data() + k * frameBytes, parked + static_cast<uint32_t>(k));
    const std::string path = fOptions.out + ".dv";
    if (!platform::WriteFileAtomically(path, std::string(captured.begin(), captured.end()))) {
      std::fprintf(stderr, "zarn-video-services: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("captured %zu frames, %d dropped%s\n", count, dropped, playing ? "" : ", the deck did not play");
    if (!fOptions.audio) return count == fOptions.frames && dropped == 0 && playing ? 0 : 1;
    const std::string wav = fOptions.out + ".wav";
    std::string error;
    if (!audio.Write(wav, &error)) {
      std::fprintf(stderr, "zarn-video-services: %s\n", error.c_str());
      return 1;
    }
    std::printf("captured %zu audio frames of %u inputs at %u Hz (blocks of %u)%s\n", audio.Frames(), kAudioInputs,
                audio.Rate(), audio.BlockFrames(), audio.Placed() ? "" : ", the first frame was never placed");
    std::fflush(stdout);
    const double due = static_cast<double>(count) * audio.Rate() / kFramesPerSecond;
    const bool audioWhole =
        audio.Placed() && std::abs(static_cast<double>(audio.Frames()) - due) <= audio.BlockFrames();
    return count == fOptions.frames && dropped == 0 && playing && audioWhole ? 0 : 1;
  }

 private:
  platform::bus::Buses* fBuses;  // none on the served machine
  const Options& fOptions;
};

// On the machine that serves the machine root: its installed package
// holds the FPGA configuration files, and its units send what their
// streams carry by themselves.
int CaptureOnServedMachine(Options& options) {
  options.attached = true;
  if (!platform::machine::AttachToServingMachine()) {
    std::fprintf(stderr, "zarn-video-services: no machine serves %s (start zarn-machine serve)\n",
                 platform::MachineRoot().c_str());
    return 1;
  }
  int status = 1;
  {
    Capture capture(nullptr, options);
    status = capture.Run();
  }
  DestroyFWVideoSession();
  zarnfw::DestroyApiSession();
  return platform::machine::MachineLost() ? 1 : status;
}

}  // namespace

int RunCaptureCommand(int argc, char** argv) {
  Options options;
  bool machineGiven = false;
  std::string error;
  for (int i = 2; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--device") == 0 && value) {
      options.device = argv[++i];
    } else if (std::strcmp(argv[i], "--deck") == 0 && value) {
      if (!ParseTimecode(argv[++i], &options.cue)) return Usage();
      options.deck = true;
    } else if (std::strcmp(argv[i], "--no-audio") == 0) {
      options.audio = false;
    } else if (std::strcmp(argv[i], "--audio-buffer") == 0 && value) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[++i], &end, 10);
      if (*end || n == 0 || n > 65536) return Usage();
      options.audioBuffer = static_cast<uint32_t>(n);
    } else if (std::strcmp(argv[i], "--frames") == 0 && value) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[++i], &end, 10);
      if (*end || n == 0 || n > 100000) return Usage();
      options.frames = static_cast<uint32_t>(n);
    } else if (std::strcmp(argv[i], "--machine") == 0 && value) {
      machineGiven = true;
      if (!hardware::MachineDescription::Load(argv[++i], &options.description, &error)) {
        std::fprintf(stderr, "zarn-video-services: %s\n", error.c_str());
        return 1;
      }
    } else if (argv[i][0] != '-' && options.out.empty()) {
      options.out = argv[i];
    } else {
      return Usage();
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (options.device.empty() || options.frames == 0 || options.out.empty()) return Usage();
  if (!machineGiven) return CaptureOnServedMachine(options);
  // The package on the machine, as its setup leaves it: the FPGA
  // configuration files in the library's resources folder among it.
  zarn_package::InstallOnOwnMachine("zarn-video-services");
  int status = 1;
  platform::Clock::SetManual(true);
  {
    platform::wdm::Machine machine;
    hardware::Hardware hardware;
    platform::bus::Buses buses(machine, hardware);
    Capture capture(&buses, options);
    if (!NT_SUCCESS(AddSoftwareBus(machine)) || !InstallFWVideoDriver(machine) ||
        !NT_SUCCESS(machine.LoadDriver(kFWVideoServiceName))) {
      std::fprintf(stderr, "zarn-video-services: the FireWire video driver did not load\n");
      return 1;
    }
    // The unit's audio device is the interface driver's.
    if (!InstallInterfaceDriver(machine) || !NT_SUCCESS(machine.LoadDriver(kInterfaceDriverServiceName)) ||
        !NT_SUCCESS(buses.Start())) {
      std::fprintf(stderr, "zarn-video-services: the interface driver did not load\n");
      return 1;
    }
    capture.Settle();
    const std::vector<uint32_t> slots = hardware.Apply(options.description);
    for (int round = 0; round < 50; ++round) capture.Step(5);
    status = capture.Run();
    capture.RunWhile([] {
      DestroyFWVideoSession();
      zarnfw::DestroyApiSession();
    });
    for (uint32_t slot : slots) hardware.Pull(slot);
    capture.Settle();
    std::string left;
    capture.RunWhile([&] { buses.Stop(&left); });
  }
  platform::Clock::SetManual(false);
  return status;
}
