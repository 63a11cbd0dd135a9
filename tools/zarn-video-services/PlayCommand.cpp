// zarn-video-services play --device <short name> [--rate <fps>] <file.dv>:
// plays a DV file to a FireWire video interface of the machine that serves
// the machine root (zarn-machine serve), as a playback program does: it
// attaches to the machine (whose installed package holds the FPGA
// configuration files the library uploads), takes the interface's playback
// mode, sets the file's format (its first DIF frame
// tells the kind: 'dvpp' PAL DV, 'dvc ' NTSC DV, 'dvh5' and 'dvh6' DVCPRO
// HD 1080, 'dvhp' and 'dvhq' 720) at the rate asked for (the format's own
// when none is given; 23.976 on a 1080-line format plays with 2:3
// pulldown), and fills every frame the mode hands out with the file's next
// one until the file is through. The unit schedules them by its own
// vertical syncs.
//
//   playing 250 frames of 'dvpp' at 25 fps
//   played 250 frames
//
// Exit status 0 when every frame of the file was handed to the unit and
// went out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/fwvideo/FwVideoDv.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/threads.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FireWirePlaybackMode.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"

namespace {

std::string Narrow(const UString& text) {
  std::string out;
  for (const char16_t* at = text.c_str(); *at; ++at) out += *at < 0x80 ? static_cast<char>(*at) : '?';
  return out;
}

std::string FourCCText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>(code >> shift);
  return text;
}

int Usage() {
  std::fprintf(stderr, "usage: zarn-video-services play --device <name> [--rate <fps>] <file.dv>\n");
  return 2;
}

// The format's flags and its own rate by the DV kind.
bool FormatOf(uint32_t code, VideoFormat::Flags* flags, double* rate) {
  switch (code) {
    case 0x64767070:  // 'dvpp'
    case 0x64763570:  // 'dv5p'
      *flags = static_cast<VideoFormat::Flags>(VideoFormat::k625Lines | VideoFormat::kInterlaced);
      *rate = 25;
      return true;
    case 0x64766320:  // 'dvc '
    case 0x6476356E:  // 'dv5n'
      *flags = static_cast<VideoFormat::Flags>(VideoFormat::k525Lines | VideoFormat::kInterlaced);
      *rate = 29.97;
      return true;
    case 0x64766835:  // 'dvh5'
      *flags = static_cast<VideoFormat::Flags>(VideoFormat::k1080Lines | VideoFormat::kInterlaced);
      *rate = 25;
      return true;
    case 0x64766836:  // 'dvh6'
      *flags = static_cast<VideoFormat::Flags>(VideoFormat::k1080Lines | VideoFormat::kInterlaced);
      *rate = 29.97;
      return true;
    case 0x64766870:  // 'dvhp'
      *flags = static_cast<VideoFormat::Flags>(VideoFormat::k720Lines | VideoFormat::kProgressive);
      *rate = 59.94;
      return true;
    case 0x64766871:  // 'dvhq'
      *flags = static_cast<VideoFormat::Flags>(VideoFormat::k720Lines | VideoFormat::kProgressive);
      *rate = 50;
      return true;
    default:
      return false;
  }
}

int Play(const std::string& device, const std::string& path, double askedRate) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint32_t code = file.empty() ? 0 : hardware::FwVideoDv::CodeOfDifFrame(file.data(), file.size());
  const uint32_t difBytes = hardware::FwVideoDv::DifFrameBytes(hardware::FwVideoDv::KindOf(code));
  VideoFormat::Flags flags{};
  double rate = 0;
  if (file.empty() || !FormatOf(code, &flags, &rate) || file.size() < difBytes) {
    std::fprintf(stderr, "zarn-video-services: %s holds no DV frames this program plays\n", path.c_str());
    return 1;
  }
  if (askedRate > 0) rate = askedRate;
  const size_t frames = file.size() / difBytes;

  FireWireVideoServiceFactory factory;
  std::unique_ptr<VideoService> service;
  for (unsigned long i = 0; i < factory.GetNumServices(); ++i) {
    const VideoService candidate = factory.GetNthService(i);
    if (Narrow(candidate.GetShortName()) == device) service = std::make_unique<VideoService>(candidate);
  }
  if (!service) {
    std::fprintf(stderr, "zarn-video-services: no FireWire video device %s\n", device.c_str());
    return 1;
  }
  VideoConfigPtr config = service->CreateVideoConfig();
  VideoIsocPtr isoc = service->CreateVideoIsoc(config, 10);
  if (!isoc.get() || !isoc->Claim()) {
    std::fprintf(stderr, "zarn-video-services: the playback of %s could not be claimed\n", device.c_str());
    return 1;
  }
  VideoMode* mode = isoc->GetPlaybackMode();
  const VideoFormat format(config, code, flags);
  if (!mode || format.BytesPerFrame() != difBytes) {
    std::fprintf(stderr, "zarn-video-services: %s plays no '%s'\n", device.c_str(), FourCCText(code).c_str());
    return 1;
  }
  mode->SetFormat(format, rate);
  std::printf("playing %zu frames of '%s' at %g fps%s\n", frames, FourCCText(code).c_str(), rate,
              mode->InsertingPulldown() ? " with pulldown" : "");
  if (!mode->Start(0)) {
    std::fprintf(stderr, "zarn-video-services: the playback did not start (error %d)\n",
                 static_cast<int>(dynamic_cast<FireWireVideoIsoc&>(*isoc.get()).GetStartError()));
    return 1;
  }
  if (mode->InsertingPulldown()) std::printf("the playback inserts 2:3 pulldown\n");
  // Every free frame takes the file's next one; the unit's vertical syncs
  // set the pace.
  size_t fed = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30 + static_cast<int>(frames / 10));
  while (fed < frames && std::chrono::steady_clock::now() < limit) {
    std::unique_ptr<VideoMode::AutoFrame> frame = mode->CanGetFrame() ? mode->GetFrame() : nullptr;
    if (!frame) {
      Sleep(2);
      continue;
    }
    frame->Get()->ReadFromBuffer(file.data() + fed * difBytes, difBytes, 0);
    if (frame->Submit()) ++fed;
  }
  // The last frames go out before the stream stops.
  auto* playback = dynamic_cast<FireWirePlaybackMode*>(mode);
  while (std::chrono::steady_clock::now() < limit) {
    size_t queued = 0;
    {
      Orvanta::GlobalMutex::WithLock lock;
      PlaybackProgram* program = playback ? playback->GetPlaybackProgram() : nullptr;
      queued = program ? program->QueuedCount() : 0;
    }
    if (queued == 0) break;
    Sleep(5);
  }
  Sleep(200);
  mode->Stop();
  std::printf("played %zu frames\n", fed);
  return fed == frames ? 0 : 1;
}

}  // namespace

int RunPlayCommand(int argc, char** argv) {
  std::string device, path;
  double rate = 0;
  for (int i = 2; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--device") == 0 && value) {
      device = argv[++i];
    } else if (std::strcmp(argv[i], "--rate") == 0 && value) {
      char* end = nullptr;
      rate = std::strtod(argv[++i], &end);
      if (*end || rate < 23 || rate > 61) return Usage();
    } else if (argv[i][0] != '-' && path.empty()) {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (device.empty() || path.empty()) return Usage();
  if (!platform::machine::AttachToServingMachine()) {
    std::fprintf(stderr, "zarn-video-services: no machine serves %s (start zarn-machine serve)\n",
                 platform::MachineRoot().c_str());
    return 1;
  }
  const int status = Play(device, path, rate);
  DestroyFWVideoSession();
  return platform::machine::MachineLost() ? 1 : status;
}
