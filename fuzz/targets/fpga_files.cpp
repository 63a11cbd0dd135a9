// An FPGA configuration file of the FireWire video interface (Quiven4) as
// the resources folder may hold it, damaged or not: byte 0 chooses the row
// of the configuration table whose file it is (1 to 9), the rest is the
// file. Uploaded by the library through the driver into a booted interface
// with its isoc claimed: the upload answers true exactly when the FPGA
// then runs that row's configuration, and then the interface took the
// file's bytes unchanged; an empty file uploads nothing; and whatever the
// file did, the installed file uploads after it and runs, and every pool
// allocation the uploads made is freed.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "framework/items/ResourceAccess.h"
#include "fuzz/FuzzCheck.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/pool.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/firewire/FPGAConfigurations.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/IsocDevice.h"

#ifndef ZARN_FPGA_IMAGES_DIR
#error "ZARN_FPGA_IMAGES_DIR names the folder of the installed FPGA files"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

std::string Narrow(const UString& text) {
  std::string out;
  for (const char16_t* p = text.c_str(); *p; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

class World {
 public:
  World() {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    FUZZ_CHECK(AddSoftwareBus(*fMachine) == STATUS_SUCCESS);
    FUZZ_CHECK(InstallFWVideoDriver(*fMachine));
    FUZZ_CHECK(NT_SUCCESS(fMachine->LoadDriver(kFWVideoServiceName)));
    FUZZ_CHECK(fBuses->Start() == STATUS_SUCCESS);
    Settle();
    hardware::MachineDescription description;
    std::string error;
    FUZZ_CHECK(hardware::MachineDescription::Parse(
        "firewire Video product=36 video=1 unique=0x5A524E0000240001 speed=s400\n", &description, &error));
    fSlots = fHardware.Apply(description);
    FUZZ_CHECK(fSlots.size() == 3);
    Node().SetRegister(768, 0x00000CA2);  // set up before: not playback-only
    Settle();
    int32_t node = 0;
    for (int i = 0; i < 2000 && (node = zarnfw::FindFireWireNodeOfType(36)) == 0; ++i) Settle();
    FUZZ_CHECK(node != 0);
    fService = std::make_unique<VideoService>(std::make_unique<FireWireVideoServiceImpl>(node, 36));
    fConfig = VideoConfigPtr(new FireWireVideoConfig(*fService));
    fIsoc = fService->CreateVideoIsoc(fConfig, 10);
    FUZZ_CHECK(Isoc() != nullptr);
    bool claimed = false;
    RunWhile([&] { claimed = Isoc()->Claim(); });
    FUZZ_CHECK(claimed);

    Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
    resources.Initialize(UString(u"Video\\Adobe Support"));
    resources.SetLanguage(Orvanta::LanguageCode());
    std::u16string folder = std::u16string(resources.GetResourcesFolder().GetPath().c_str()) + u"\\Quiven4";
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    for (int i = 0; i < kFPGAConfigurationCount; ++i) {
      const FPGAConfiguration& row = FPGAConfigurations()[i];
      std::ifstream in(std::string(ZARN_FPGA_IMAGES_DIR) + "/Quiven4/" + Narrow(row.name) + ".bin", std::ios::binary);
      fInstalled.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      FUZZ_CHECK(fInstalled.back().size() >= 8);
      fPaths.push_back(platform::HostPath(folder + u"\\" + row.name.c_str() + u".bin"));
      Install(i, fInstalled.back());
    }
    // The default configuration the driver keeps once stored (the first
    // failing upload stores it): part of the machine before any input.
    bool stored = false;
    RunWhile([&] {
      Orvanta::GlobalMutex::WithLock lock;
      stored = Isoc()->SendDefaultFPGAConfig();
    });
    FUZZ_CHECK(stored);
  }
  ~World() {
    fIsoc = VideoIsocPtr();
    fConfig = VideoConfigPtr();
    fService.reset();
    RunWhile([] { DestroyFWVideoSession(); });
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    Settle();
    std::string left;
    RunWhile([&] { fBuses->Stop(&left); });
    platform::wdm::UnloadReport report;
    fMachine->UnloadDriver(kFWVideoServiceName, &report);
    if (!report.Clean()) std::fprintf(stderr, "the FireWire video driver did not unload clean: %s\n", report.Describe().c_str());
    fBuses.reset();
    fMachine.reset();
    platform::Clock::SetManual(false);
  }

  void Settle() {
    using platform::Clock;
    const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
    for (int step = 0; step < 400; ++step) {
      fBuses->Settle1394();
      const bool idle = platform::wdm::SettleKernel(true, 20) && SoftwareBusWorkerIdle();
      const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
      if (next == platform::kNever || next > limit) {
        if (idle) return;
        continue;
      }
      if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
    }
  }
  void RunWhile(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) {
      Settle();
      if (!done) platform::Clock::AdvanceMs(5);
    }
    FUZZ_CHECK(done);
    worker.join();
  }
  void Install(int row, const Bytes& bytes) {
    FUZZ_CHECK(platform::WriteFileAtomically(fPaths[static_cast<size_t>(row)], std::string(bytes.begin(), bytes.end())));
  }
  bool Upload(int row) {
    bool uploaded = false;
    RunWhile([&] {
      Orvanta::GlobalMutex::WithLock lock;
      uploaded = Isoc()->UploadFPGAConfig(FPGAConfigurations()[row], true);
    });
    return uploaded;
  }
  FireWireVideoIsoc* Isoc() { return dynamic_cast<FireWireVideoIsoc*>(fIsoc.get()); }
  hardware::FwVideoNode& Node() {
    return std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(fSlots[0]))->Node();
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  std::unique_ptr<VideoService> fService;
  VideoConfigPtr fConfig;
  VideoIsocPtr fIsoc;
  std::vector<Bytes> fInstalled;
  std::vector<std::string> fPaths;
};

World& TheWorld() {
  static World world;
  return world;
}

std::map<ULONG, size_t> PoolNow() {
  std::map<ULONG, size_t> out;
  for (const auto& usage : platform::wdm::Pool::Usage()) out[usage.tag] = usage.allocations;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& world = TheWorld();
  const int row = 1 + data[0] % (kFPGAConfigurationCount - 1);
  const Bytes file(data + 1, data + size);
  const uint32_t code = FPGAConfigurations()[row].mask;
  // The FPGA runs another row's configuration first, so that what runs
  // after the upload is the upload's doing.
  const int other = row % (kFPGAConfigurationCount - 1) + 1;
  FUZZ_CHECK(world.Upload(other));
  world.Settle();
  const auto pool = PoolNow();
  world.Install(row, file);
  const size_t uploads = world.Node().Uploads().size();
  const bool uploaded = world.Upload(row);
  const auto taken = world.Node().Uploads();
  if (file.empty()) {
    FUZZ_CHECK(!uploaded);
    FUZZ_CHECK(taken.size() == uploads);
  }
  FUZZ_CHECK(uploaded == (world.Node().LoadedFPGAConfiguration() == code));
  if (uploaded) {
    FUZZ_CHECK(taken.size() > uploads);
    FUZZ_CHECK(taken.back() == file);
  }
  // The installed file goes up after whatever this one did.
  world.Install(row, world.fInstalled[static_cast<size_t>(row)]);
  FUZZ_CHECK(world.Upload(row));
  FUZZ_CHECK(world.Node().LoadedFPGAConfiguration() == code);
  FUZZ_CHECK(world.Node().Uploads().back() == world.fInstalled[static_cast<size_t>(row)]);
  world.Settle();
  const auto after = PoolNow();
  if (after != pool) {
    for (const auto& [tag, count] : after)
      if (pool.count(tag) == 0 || pool.at(tag) != count)
        std::fprintf(stderr, "pool tag %08X: %zu allocations, %zu before\n", static_cast<unsigned>(tag), count,
                     pool.count(tag) ? pool.at(tag) : size_t{0});
    FUZZ_CHECK(after == pool);
  }
  return 0;
}
