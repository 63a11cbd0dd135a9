#include "plugins/premiere/tests/machine/ModuleOnCard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/bus/Buses.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace premiere_test {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

ClipVideo ProbeClipVideo(const std::string& clip) {
  const std::string listing = Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                    "stream=codec_tag_string,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                                    clip + "'");
  ClipVideo video;
  char tag[5] = {}, rate[16] = {};
  if (std::sscanf(listing.c_str(), "%4[^,],%d,%d,%15[^,],%d", tag, &video.width, &video.height, rate, &video.frames) !=
      5) {
    ADD_FAILURE() << "ffprobe's video listing of " << clip << ": " << listing;
    return {};
  }
  video.tag = tag;
  video.rate = rate;
  return video;
}

ClipSines ProbeClipSines(const std::string& clip) {
  const std::string listing = Shell(
      "ffmpeg -v error -i '" + clip + "' -map 0:a -f s16le -acodec pcm_s16le - | /usr/bin/python3 -c \""
      "import sys,numpy as np\n"
      "a=np.frombuffer(sys.stdin.buffer.read(),dtype='<i2').reshape(-1,2).astype(float)\n"
      "f=[int(round((np.argmax(np.abs(np.fft.rfft(a[:,k]))[1:])+1)*48000/len(a))) for k in (0,1)]\n"
      "print(len(a), f[0], f[1])\"");
  ClipSines sines;
  if (std::sscanf(listing.c_str(), "%lu %d %d", &sines.samples, &sines.left, &sines.right) != 3) {
    ADD_FAILURE() << "the sound of " << clip << ": " << listing;
    return {};
  }
  return sines;
}

std::vector<uint32_t> LineSamples(const uint8_t* line, size_t groups) {
  std::vector<uint32_t> samples;
  for (size_t g = 0; g < groups; ++g) {
    uint64_t bits = 0;
    for (int b = 4; b >= 0; --b) bits = (bits << 8) | line[5 * g + b];
    for (int s = 0; s < 4; ++s) samples.push_back(static_cast<uint32_t>((bits >> (10 * s)) & 0x3FF));
  }
  return samples;
}

void ModuleOnCard::SetUp() {
  PCIVideoFixture::SetUp();
  fHost = std::make_unique<premiere_host::PremiereHost>();
  if (fWithPlayback) fPlayback = std::make_unique<premiere_host::PlaybackHost>(*fHost);
  ASSERT_TRUE(fHost->InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
  ASSERT_TRUE(fHost->LoadModule(kModuleFile));
}

void ModuleOnCard::TearDown() {
  if (fPlayback) fPlayback->CheckFramesDisposed("the end of the test");
  fHost->UnloadModule();
  EXPECT_TRUE(fHost->Faults().empty()) << fHost->Faults().front();
  fPlayback.reset();
  fHost.reset();
  PCIVideoFixture::TearDown();
}

void ModuleOnCard::RunSettled(const std::function<void()>& work, const std::function<void(int)>& atStep) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (int i = 0; i < 100000 && !done; ++i) {
    fBuses->SettlePci();
    platform::wdm::SettleKernel();
    platform::wdm::SettleInterrupts();
    if (done) break;
    if (atStep) atStep(i);
    Step(2);
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
  worker.join();
}

void ModuleOnCard::RunOnMachineThread(std::function<void()> work) {
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        (*static_cast<std::function<void()>*>(parameter))();
        return 0;
      },
      &work, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  for (int step = 0; step < 100000 && WaitForSingleObject(thread, 0) != WAIT_OBJECT_0; ++step) StepSettled(1);
  CloseHandle(thread);
}

}  // namespace premiere_test
