// The loaded editor module on a booted machine with a simulated PCI video
// card: the host harness (with the playback side of the editor when a
// case plays out), the module installed in its plug-in folder and loaded,
// and the ways the end-to-end cases move the machine's clock while the
// module works. At the end the module is unloaded and whatever the host
// would not forgive is a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

namespace premiere_test {

// The module's file in the host's plug-in folder.
inline constexpr const char16_t* kModuleFile = u"ZARNPremiereLib.prm";

// What a shell command writes to its standard output.
std::string Shell(const std::string& command);

// A clip's first video stream as ffprobe reads it (frames counted).
struct ClipVideo {
  std::string tag, rate;
  int width = 0, height = 0, frames = 0;
};
ClipVideo ProbeClipVideo(const std::string& clip);
// A clip's two-channel sound: its sample frames and each channel's
// strongest frequency in whole hertz (numpy's FFT of the 16-bit samples at
// 48000 Hz).
struct ClipSines {
  unsigned long samples = 0;
  int left = 0, right = 0;
};
ClipSines ProbeClipSines(const std::string& clip);

// The 10-bit samples of a played card line: four to each five bytes,
// least significant bits first, Cb Y Cr Y ...
std::vector<uint32_t> LineSamples(const uint8_t* line, size_t groups);

class ModuleOnCard : public PCIVideoFixture {
 protected:
  // `playback`: the editor's playback side stands beside the host (its
  // suites registered before the module loads).
  explicit ModuleOnCard(bool playback = false) : fWithPlayback(playback) {}
  void SetUp() override;
  void TearDown() override;

  // As RunStepping, with each 2 ms step of the clock only once every
  // machine thread sleeps again: the recorder's IO and compression threads
  // keep up with the card however loaded the machine running the test is.
  // `atStep` runs on this thread before each step.
  void RunSettled(const std::function<void()>& work, const std::function<void(int)>& atStep = nullptr);
  // Runs the work on a machine thread while the clock moves in settled
  // 1 ms steps: the work's own computing takes no machine time, as a
  // playing host's selectors take next to none of a frame period.
  void RunOnMachineThread(std::function<void()> work);

  std::unique_ptr<premiere_host::PremiereHost> fHost;
  std::unique_ptr<premiere_host::PlaybackHost> fPlayback;

 private:
  bool fWithPlayback;
};

}  // namespace premiere_test
