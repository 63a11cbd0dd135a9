#include "videoconsole/services/MachineVideoServices.h"

#include <algorithm>

#include "videoconsole/services/FireWireVideoDirectory.h"
#include "videoconsole/services/PCIVideoDirectory.h"

namespace Orvanta {

namespace {

// FireWire unit registers (quadlet offsets of the unit).
constexpr uint32_t kModeRegister = 48;
constexpr uint32_t kPlaybackSelectRegister = 56;
constexpr uint32_t kOptionsRegister = 792;
constexpr uint32_t kProcessingRegister = 64;
constexpr uint32_t kSharpnessMask = 0xFF;
constexpr uint32_t kDeinterlaceMask = 0xC000;
constexpr uint32_t kOperationPlayback = 0x80000000u;
constexpr uint32_t kOperationMask = 0xC0000000u;
constexpr uint32_t kPlaybackOnlyBit = 0x2;
constexpr uint32_t kClockSourceMask = 0x30000;
constexpr uint32_t kClockSelectedInput = 0x30000;

// A register's cached copy and how it reaches the unit.
struct CachedRegister {
  uint32_t offset;
  uint32_t value = 0;
  uint32_t device = 0;  // what the unit holds, as far as this copy knows
};

class FireWireConfig : public ConsoleVideoConfig {
 public:
  FireWireConfig(std::shared_ptr<FireWireVideoDirectory> directory, FireWireVideoDirectory::Unit unit)
      : fDirectory(std::move(directory)), fUnit(unit) {
    for (CachedRegister* r : Registers()) {
      fDirectory->ReadRegister(fUnit.handle, r->offset, &r->value);
      r->device = r->value;
    }
  }
  bool IsFireWire() const override { return true; }
  bool IsPCI() const override { return false; }
  uint32_t GetSoftwareID() override { return fUnit.softwareID; }
  UString GetName() override { return MachineVideoServices::ModelName(fUnit.softwareID); }
  uint32_t GetStatus() override { return fDirectory->HasNode(fUnit.handle) ? 0 : kStatusDeviceGone; }
  bool IsPlaybackOnly() override { return (fOptions.value & kPlaybackOnlyBit) != 0; }
  void SetPlaybackOnly(bool on, int writeMode) override {
    if (on == IsPlaybackOnly()) return;
    if (on) {
      Store(fMode, (fMode.value & ~kOperationMask) | kOperationPlayback, writeMode);
      Store(fOptions, fOptions.value | kPlaybackOnlyBit, writeMode);
      // Playback-only mode cannot follow its own input.
      if ((fSelect.value & kClockSourceMask) == kClockSelectedInput)
        Store(fSelect, fSelect.value & ~kClockSourceMask, kWriteCached);
      Store(fSelect, fSelect.value, kWriteWhenChanged);
    } else {
      Store(fMode, fMode.value & ~kOperationPlayback, writeMode);
      Store(fOptions, fOptions.value & ~kPlaybackOnlyBit, writeMode);
    }
  }
  uint32_t GetPlaybackClockSource() override { return fSelect.value & kClockSourceMask; }
  void SetPlaybackClockSource(uint32_t value, int writeMode) override {
    Store(fSelect, (fSelect.value & ~kClockSourceMask) | (value & kClockSourceMask), writeMode);
  }
  uint32_t GetUpConvertSharpness() override { return fProcessing.value & kSharpnessMask; }
  void SetUpConvertSharpness(uint32_t value, int writeMode) override {
    Store(fProcessing, (fProcessing.value & ~kSharpnessMask) | (value & kSharpnessMask), writeMode);
  }
  uint32_t GetSDDeinterlacing() override { return fProcessing.value & kDeinterlaceMask; }
  void SetSDDeinterlacing(uint32_t value, int writeMode) override {
    Store(fProcessing, (fProcessing.value & ~kDeinterlaceMask) | (value & kDeinterlaceMask), writeMode);
  }

 protected:
  bool Update() override {
    bool changed = false;
    for (CachedRegister* r : Registers()) {
      uint32_t now = 0;
      if (!fDirectory->ReadRegister(fUnit.handle, r->offset, &now) || now == r->device) continue;
      r->value = r->device = now;
      changed = true;
    }
    return changed;
  }

 private:
  std::vector<CachedRegister*> Registers() { return {&fMode, &fSelect, &fOptions, &fProcessing}; }
  void Store(CachedRegister& r, uint32_t value, int writeMode) {
    r.value = value;
    if (writeMode == kWriteAlways || (writeMode == kWriteWhenChanged && r.device != value))
      if (fDirectory->WriteRegister(fUnit.handle, r.offset, value)) r.device = value;
  }
  std::shared_ptr<FireWireVideoDirectory> fDirectory;
  FireWireVideoDirectory::Unit fUnit;
  CachedRegister fMode{kModeRegister};
  CachedRegister fSelect{kPlaybackSelectRegister};
  CachedRegister fOptions{kOptionsRegister};
  CachedRegister fProcessing{kProcessingRegister};
};

class PCIConfig : public ConsoleVideoConfig {
 public:
  PCIConfig(std::shared_ptr<PCIVideoDirectory> directory, PCIVideoDirectory::Card card)
      : fDirectory(std::move(directory)), fCard(card) {}
  bool IsFireWire() const override { return false; }
  bool IsPCI() const override { return true; }
  uint32_t GetSoftwareID() override { return fCard.softwareID; }
  UString GetName() override { return MachineVideoServices::ModelName(fCard.softwareID); }
  uint32_t GetStatus() override {
    const std::vector<uint32_t> services = fDirectory->Services();
    return std::find(services.begin(), services.end(), fCard.service) != services.end() ? 0 : kStatusDeviceGone;
  }
  // The playback-only mode and its clock are the FireWire units'.
  bool IsPlaybackOnly() override { return false; }
  void SetPlaybackOnly(bool, int) override {}
  uint32_t GetPlaybackClockSource() override { return 0; }
  void SetPlaybackClockSource(uint32_t, int) override {}
  // The card's picture settings are its own console's.
  uint32_t GetUpConvertSharpness() override { return 0; }
  void SetUpConvertSharpness(uint32_t, int) override {}
  uint32_t GetSDDeinterlacing() override { return 0; }
  void SetSDDeinterlacing(uint32_t, int) override {}

 private:
  std::shared_ptr<PCIVideoDirectory> fDirectory;
  PCIVideoDirectory::Card fCard;
};

}  // namespace

MachineVideoServices::MachineVideoServices()
    : fFireWire(std::make_shared<FireWireVideoDirectory>()), fPCI(std::make_shared<PCIVideoDirectory>()) {}

MachineVideoServices::~MachineVideoServices() = default;

UString MachineVideoServices::ModelName(uint32_t softwareID) {
  switch (softwareID) {
    case kSoftwareIDSarvex: return UString(u"Sarvex");
    case kSoftwareIDGantrelSDI: return UString(u"Gantrel-SDI");
    case kSoftwareIDQuiven3: return UString(u"Quiven3");
    case kSoftwareIDQuiven4: return UString(u"Quiven4");
    default: return UString(u"Video Device");
  }
}

void MachineVideoServices::UpdateServiceList() {
  fServices.clear();
  fScanned = true;
  for (const PCIVideoDirectory::Card& card : fPCI->Cards()) {
    ConsoleVideoService service;
    service.id = card.service;
    service.name = ModelName(card.softwareID);
    service.softwareID = card.softwareID;
    std::shared_ptr<PCIVideoDirectory> directory = fPCI;
    service.createConfig = [directory, card] { return std::make_shared<PCIConfig>(directory, card); };
    fServices.push_back(std::move(service));
  }
  for (const FireWireVideoDirectory::Unit& unit : fFireWire->Units()) {
    ConsoleVideoService service;
    service.id = unit.uniqueID;
    service.name = ModelName(unit.softwareID);
    service.softwareID = unit.softwareID;
    std::shared_ptr<FireWireVideoDirectory> directory = fFireWire;
    service.createConfig = [directory, unit] { return std::make_shared<FireWireConfig>(directory, unit); };
    fServices.push_back(std::move(service));
  }
}

int MachineVideoServices::GetNumServices() {
  if (!fScanned) UpdateServiceList();
  return static_cast<int>(fServices.size());
}

ConsoleVideoService MachineVideoServices::GetNthService(int index) {
  if (index < 0 || index >= GetNumServices()) throw static_cast<unsigned>(-50);
  return fServices[static_cast<size_t>(index)];
}

}  // namespace Orvanta
