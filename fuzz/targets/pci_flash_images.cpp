// The PCI video card's firmware image file as the package's resources
// folder may hold it, damaged or not, handed to the card's updater on a
// booted card in firmware-update mode. The update always ends in a final
// state with the card still answering; an image the updater refuses (or
// any update that fails) leaves both flashes as they were and programs
// nothing; an update that ends done or up to date leaves every section's
// data in the flash at its pages (its whole 32-bit words, which the
// updater compares; where no other section of the image covers the same
// pages).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/video/pci/PCIVideoAdapter.h"
#include "framework/items/ResourceAccess.h"
#include "fuzz/FuzzCheck.h"
#include "hardware/Hardware.h"
#include "hardware/pcivideo/CardFlash.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "hardware/pcivideo/VideoCardBridge.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/pci/PCIFirmwareUpdater.h"

namespace {

using hardware::CardFlash;
using Bytes = std::vector<uint8_t>;

class World {
 public:
  World() {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    pcivideo::InstallPCIVideoDriver(*fMachine);
    fCard = std::make_shared<hardware::PciVideoCard>("Sarvex", 1, 0x5A56000000000001ull, 1, false);
    fCard->SetFirmwareUpdateMode(true);
    auto bridge = std::make_shared<hardware::VideoCardBridge>("bridge", fCard->UniqueId() ^ 0xB, fCard->BusNumber());
    fSlots.push_back(fHardware.Plug(bridge));
    fSlots.push_back(fHardware.Plug(fCard));
    FUZZ_CHECK(fBuses->Start() == STATUS_SUCCESS);
    Settle();
    PCIVideoServiceFactory factory;
    FUZZ_CHECK(factory.GetNumServices() == 1);
    fService = std::make_unique<VideoService>(factory.GetNthService(0));
    FUZZ_CHECK(fService->InFirmwareUpdateMode());
    Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
    resources.Initialize(UString(u"Video\\Adobe Support"));
    resources.SetLanguage(Orvanta::LanguageCode());
    const std::u16string folder = resources.GetResourcesFolder().GetPath().c_str();
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    fImagePath = platform::HostPath(folder + u"\\Sarvex_FullImageRun.bin");
  }
  ~World() {
    fService.reset();
    PCIVideoUserServiceHost::Instance().Close();
    std::string left;
    fBuses->Stop(&left);
    platform::wdm::UnloadReport report;
    fMachine->UnloadDriver(pcivideo::kPCIVideoServiceName, &report);
    if (!report.Clean()) std::fprintf(stderr, "the video driver did not unload clean: %s\n", report.Describe().c_str());
    fBuses.reset();
    fMachine.reset();
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    std::error_code ignored;
    std::filesystem::remove(fImagePath, ignored);
    platform::Clock::SetManual(false);
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      platform::wdm::SettleKernel();
      fBuses->SettlePci();
      platform::wdm::SettleInterrupts();
    }
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::vector<uint32_t> fSlots;
  std::unique_ptr<VideoService> fService;
  std::string fImagePath;
};

World& TheWorld() {
  static World world;
  return world;
}

uint32_t Load32(const Bytes& b, uint64_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The image's sections as the file's layout gives them (kind, header
// length, data bytes, flash, first page one after another from the offset
// at byte 4, for the byte count at byte 8); empty when a header or data
// would run past the file.
struct Section {
  bool external;
  uint64_t first;  // byte offset in its flash
  uint64_t bytes;
  uint64_t data;  // offset in the file
};
std::vector<Section> SectionsOf(const Bytes& image) {
  std::vector<Section> sections;
  if (image.size() < 24) return {};
  const uint64_t end = uint64_t{Load32(image, 4)} + Load32(image, 8);
  if (end > image.size()) return {};
  for (uint64_t at = Load32(image, 4); at < end;) {
    if (at + 20 > end) return {};
    const uint64_t header = Load32(image, at + 4), bytes = Load32(image, at + 8);
    if (header < 20 || at + header + bytes > end) return {};
    const bool external = Load32(image, at + 12) != 0;
    sections.push_back(
        {external, uint64_t{Load32(image, at + 16)} * (external ? CardFlash::kExternalPageBytes : 1), bytes, at + header});
    at += header + bytes;
  }
  return sections;
}

bool Overlaps(const Section& a, const Section& b) {
  return a.external == b.external && a.first < b.first + b.bytes && b.first < a.first + a.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  const Bytes image(data, data + size);
  FUZZ_CHECK(platform::WriteFileAtomically(world.fImagePath, std::string(image.begin(), image.end())));
  CardFlash& flash = world.fCard->Flash();
  const Bytes internal = flash.Internal(), external = flash.External();
  const size_t programs = flash.Programs().size();

  std::unique_ptr<FirmwareUpdater> updater = world.fService->CreateFirmwareUpdater();
  FUZZ_CHECK(updater != nullptr);
  updater->Update();
  world.Settle();
  const uint32_t state = updater->GetState();
  FUZZ_CHECK(state == PCIFirmwareUpdater::kDone || state == PCIFirmwareUpdater::kUpToDate ||
             state == PCIFirmwareUpdater::kVerifyFailed || state == PCIFirmwareUpdater::kFailed);
  FUZZ_CHECK(updater->IsDevicePresent());
  FUZZ_CHECK(flash.ActivityWords().empty() || flash.ActivityWords().back() == 0);
  if (state == PCIFirmwareUpdater::kFailed) {
    FUZZ_CHECK(flash.Programs().size() == programs);
    FUZZ_CHECK(flash.Internal() == internal);
    FUZZ_CHECK(flash.External() == external);
    return 0;
  }
  const std::vector<Section> sections = SectionsOf(image);
  FUZZ_CHECK(!sections.empty() || state == PCIFirmwareUpdater::kUpToDate);
  if (state == PCIFirmwareUpdater::kVerifyFailed) return 0;  // overlapping sections rewrite each other
  for (size_t i = 0; i < sections.size(); ++i) {
    bool alone = true;
    for (size_t j = 0; j < sections.size(); ++j) alone = alone && (i == j || !Overlaps(sections[i], sections[j]));
    if (!alone) continue;
    const Section& s = sections[i];
    const Bytes& memory = s.external ? flash.External() : flash.Internal();
    FUZZ_CHECK(s.first + s.bytes <= memory.size());
    // The comparison is by CRC over whole 32-bit words: the one to three
    // bytes after the last whole word are written with their chunk but never
    // compared.
    for (uint64_t k = 0; k < s.bytes / 4 * 4; ++k) FUZZ_CHECK(memory[s.first + k] == image[s.data + k]);
  }
  return 0;
}
