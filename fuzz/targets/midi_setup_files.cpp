// The files the MIDI console reads from the user: byte 0 chooses which, the
// rest is its bytes.
//
// 0-2: a setup file loaded into the AV, the XT or the Micro; 3: a
// synchroniser configuration file loaded into the synchroniser. A file
// the model refuses (not a setup file, an old version, another model's)
// sends the unit nothing. A file it takes leaves a unit whose setups,
// saved, give a file that loads and saves as the very same bytes.
// 4: the synchroniser list "DQV.xml": a list that reads is read entry by
// entry as discovery reads it; one that is there but unreadable is kept
// aside as "DQV.xml.bak", byte for byte.
// 5: the console's "Preferences.xml" as the device window and the
// synchroniser dialog read and write it: whatever the file holds, the
// console goes on (with its defaults where the file has no value of the
// kind it keeps); a file it cannot read, one it would not write back as it
// stands, or one with items of other kinds where it keeps its values, is
// kept aside as "Preferences.xml.bak" byte for byte before the save; and
// the saved file reads back with the values the console stored.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/Preference.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/MidiWorld.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiInterfaceAV.h"
#include "midiconsole/model/MidiInterfaceDQV.h"
#include "midiconsole/model/MidiInterfaceProvider.h"
#include "midiconsole/model/SynchroniserList.h"
#include "platform/win32/files.h"

namespace {

using fuzz::Bytes;
using fuzz::MidiStep;

class ModelLog : public MidiInterfaceProvider::Listener {
 public:
  void ConfigurationSaved(CStream*) override { ++fSaved; }
  void ConfigurationFailed(CStream*) override { ++fFailed; }
  void DataIsCurrent(unsigned long message) override {
    if (message == kInterfaceDataCurrent) ++fCurrent;
  }
  void MemoryRemainingChanged(uint16_t) override {}
  void RemoteControlPanicChanged(bool) override {}
  int fCurrent = 0;
  int fSaved = 0;
  int fFailed = 0;
};

[[gnu::noinline]] MidiInterfaceProvider* MakeModel(const std::string& port, uint32_t model) {
  const InterfaceLocation location = fuzz::MidiLocationOf(port, model);
  if (model == kModelDigitalChronvale) return new MidiInterfaceDQV(location);
  return new MidiInterfaceAV(location);
}

template <typename Unit>
size_t HostMessages(Unit& unit) {
  platform::winmm::WaitForDelivery();
  return unit.With([](auto& protocol) { return protocol.Received().size(); });
}

// One unit's model, read to the end, for loads and saves.
template <typename Unit>
class Loader {
 public:
  Loader(Unit& unit, uint32_t modelId) : fUnit(unit), fModel(MakeModel(unit.PortName(), modelId)) {
    fModel->AddDependent(&fLog);
    fAV = dynamic_cast<MIDIMediatorAV*>(fModel->GetMediator());
    dynamic_cast<MidiPort*>(fModel->GetMediator())->Open();
    Refresh();
  }
  ~Loader() {
    fModel->RemoveDependent(&fLog);
    fLog.RemoveProvider(fModel);
    fModel->Release();
  }

  void Refresh() {
    const int before = fLog.fCurrent;
    fModel->RefreshData();
    for (int i = 0; i < 1000 && fLog.fCurrent == before; ++i) MidiStep(10);
    FUZZ_CHECK(fLog.fCurrent > before);
    Settle();
  }
  // The start-up pass (an AV's) has ended and its last replies are in.
  void Settle() {
    for (int i = 0; i < 1000 && fAV && fAV->StartupState() != 0; ++i) MidiStep(10);
    for (int i = 0; i < 30; ++i) MidiStep(10);
  }
  // 0 when taken; the BrennafordError code otherwise.
  int32_t Load(const Bytes& bytes) {
    fuzz::MemoryStream file(bytes);
    try {
      fModel->LoadConfiguration(&file);
    } catch (const BrennafordError& error) {
      FUZZ_CHECK(!file.IsOpen());
      return error.code;
    }
    FUZZ_CHECK(!file.IsOpen());
    return 0;
  }
  Bytes Save() {
    fuzz::MemoryStream file;
    const int saved = fLog.fSaved;
    fModel->SaveConfiguration(&file);
    for (int i = 0; i < 2000 && fLog.fSaved == saved && fLog.fFailed == 0; ++i) MidiStep(10);
    FUZZ_CHECK(fLog.fSaved == saved + 1 && fLog.fFailed == 0);
    FUZZ_CHECK(!file.Contents().empty());
    return file.Contents();
  }

 private:
  Unit& fUnit;
  MidiInterfaceProvider* fModel;
  MIDIMediatorAV* fAV = nullptr;
  ModelLog fLog;
};

template <typename Unit>
void SetupFile(Unit& unit, uint32_t modelId, const Bytes& bytes) {
  Loader<Unit> loader(unit, modelId);
  const size_t boxesBefore = fuzz::MidiWorld::Get().MessageBoxes();
  const size_t sentBefore = HostMessages(unit);
  const int32_t refused = loader.Load(bytes);
  const bool warned = fuzz::MidiWorld::Get().MessageBoxes() > boxesBefore;
  if (refused != 0 || warned) {
    FUZZ_CHECK(refused == 0 || refused == 7 || refused == 8);
    // The whole file is checked before anything goes out.
    FUZZ_CHECK(HostMessages(unit) == sentBefore);
    return;
  }
  // Taken: the load ends with a new read of the unit.
  loader.Settle();
  const Bytes saved = loader.Save();
  FUZZ_CHECK(loader.Load(saved) == 0);
  loader.Settle();
  const Bytes again = loader.Save();
  if (again != saved) {
    std::fprintf(stderr, "saved %zu bytes, then %zu after loading them\n", saved.size(), again.size());
    FUZZ_CHECK(again == saved);
  }
}

std::string HostFile(const Orvanta::FileSpecification& file) { return platform::HostPathUtf8(file.GetNarrowPath()); }

std::string ReadBytes(const Orvanta::FileSpecification& file) {
  std::ifstream stream(HostFile(file), std::ios::in | std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

void Put(const Orvanta::FileSpecification& file, const Bytes& bytes) {
  FUZZ_CHECK(platform::WriteFileAtomically(HostFile(file), std::string(bytes.begin(), bytes.end())));
}

Orvanta::FileSpecification BackupOf(const Orvanta::FileSpecification& file) {
  return Orvanta::FileSpecification(file.GetParentFolder(), file.GetName() + UString(u".bak"));
}

void Remove(const Orvanta::FileSpecification& file) { std::remove(HostFile(file).c_str()); }

// The tree the bytes hold, or none (unreadable).
std::shared_ptr<Orvanta::ContainerItem> TreeOf(const Bytes& bytes) {
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  try {
    return Orvanta::ReadItemStream(&stream);
  } catch (...) {
    return nullptr;
  }
}

bool HoldsName(const std::shared_ptr<Orvanta::ContainerItem>& container, const UString& name) {
  for (size_t at = 0; container && at < container->GetItemCount(); ++at)
    if (auto item = container->GetItem(at); item && item->GetName() == name) return true;
  return false;
}

void SynchroniserList(const Bytes& bytes) {
  const Orvanta::FileSpecification list = GetSynchroniserFilePath();
  Remove(BackupOf(list));
  Put(list, bytes);
  const auto tree = ReadSynchroniserList();
  if (tree) {
    FUZZ_CHECK(TreeOf(bytes) != nullptr);
    for (UINT n = 0; n < 4; ++n) {
      InterfaceLocation location;
      if (!ReadSynchroniserEntry(n, location)) break;
    }
    FUZZ_CHECK(!BackupOf(list).Exists());
  } else {
    FUZZ_CHECK(TreeOf(bytes) == nullptr);
    FUZZ_CHECK(ReadBytes(BackupOf(list)) == std::string(bytes.begin(), bytes.end()));
  }
  FUZZ_CHECK(ReadBytes(list) == std::string(bytes.begin(), bytes.end()));  // reading writes nothing
  Remove(list);
  Remove(BackupOf(list));
}

bool BrennafordName(UString& name) {
  name = UString(u"Brennaford");
  return true;
}

// The console's preference keys: the device window's section (named by the
// interface's model) and the synchroniser dialog's.
void Preferences(const Bytes& bytes) {
  Orvanta::SetApplicationNameSource(BrennafordName);
  Orvanta::Preference::ForgetTree();
  const Orvanta::FileSpecification file(
      Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford"),
      u"Preferences.xml");
  Remove(BackupOf(file));
  Put(file, bytes);
  struct Section {
    const char16_t* name;
    std::vector<const char16_t*> keys;
  };
  const Section sections[] = {
      {u"5", {u"WindowPosX", u"WindowPosY", u"ActiveTab", u"Locate0", u"Locate1", u"Locate7"}},
      {u"DQV Config", {u"X", u"Y"}},
  };
  // What the console cannot take as it stands: a file it cannot read, one
  // that would not write back as it is, or one with items of other kinds
  // where it keeps its values.
  const auto tree = TreeOf(bytes);
  bool unusable = !tree;
  if (tree) {
    std::ostringstream written;
    Orvanta::Item::WriteDocument(tree, &written);
    unusable = written.str() != std::string(bytes.begin(), bytes.end());
  }
  for (const Section& s : sections) {
    if (!tree) break;
    const auto section = tree->FindContainer(UString(s.name));
    if (!section) {
      unusable = unusable || HoldsName(tree, UString(s.name));
      continue;
    }
    for (const char16_t* key : s.keys)
      unusable = unusable || (!section->FindSInt32(UString(key)) && HoldsName(section, UString(key)));
  }
  int32_t stored = static_cast<int32_t>(bytes.size());
  for (const Section& s : sections) {
    Orvanta::Preference preferences{UString(s.name)};
    for (const char16_t* key : s.keys) {
      int32_t value = -7;
      if (!preferences.GetSInt32(UString(key), value)) FUZZ_CHECK(value == -7);  // untouched
      preferences.SetSInt32(UString(key), stored++);
    }
  }
  if (unusable)
    FUZZ_CHECK(ReadBytes(BackupOf(file)) == std::string(bytes.begin(), bytes.end()));
  else
    FUZZ_CHECK(!BackupOf(file).Exists());
  // The next start reads what the console stored.
  Orvanta::Preference::ForgetTree();
  stored = static_cast<int32_t>(bytes.size());
  for (const Section& s : sections) {
    Orvanta::Preference preferences{UString(s.name)};
    for (const char16_t* key : s.keys) {
      int32_t value = 0;
      FUZZ_CHECK(preferences.GetSInt32(UString(key), value));
      FUZZ_CHECK(value == stored++);
    }
  }
  Orvanta::Preference::ForgetTree();
  Remove(file);
  Remove(BackupOf(file));
  Orvanta::SetApplicationNameSource(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::MidiWorld& world = fuzz::MidiWorld::Get();
  const Bytes bytes(data + 1, data + size);
  switch (data[0] % 6) {
    case 0:
      SetupFile(world.Interface(0), kModelChronvaleAV, bytes);
      break;
    case 1:
      SetupFile(world.Interface(1), kModelFerrowXT, bytes);
      break;
    case 2:
      SetupFile(world.Interface(2), kModelMicroFerrow, bytes);
      break;
    case 3:
      SetupFile(world.Synchroniser(), kModelDigitalChronvale, bytes);
      break;
    case 4:
      SynchroniserList(bytes);
      break;
    default:
      Preferences(bytes);
      break;
  }
  return 0;
}
