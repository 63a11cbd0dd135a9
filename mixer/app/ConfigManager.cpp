#include "mixer/app/ConfigManager.h"

#include <cctype>

#include "framework/app/TimeBase.h"
#include "framework/core/NumberTexts.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/UStringItem.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/app/CnslError.h"
#include "mixer/app/Main.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/files.h"

using Orvanta::ContainerItem;
using Orvanta::ContainerItemPtr;
using Orvanta::FileSpecification;
using Orvanta::UniqueID;

namespace {

// Property kinds of the parameter addresses.
constexpr uint32_t kKindInput = 1;
constexpr uint32_t kKindBusInput = 2;
constexpr uint32_t kKindBus = 3;
constexpr uint32_t kKindOutput = 4;
constexpr uint32_t kKindDevice = 6;
constexpr uint32_t kKindReverb = 7;
constexpr uint32_t kKindHostInput = 8;

// The long name and the default name of a channel or bus (section 0).
constexpr uint32_t kLongNameParameter = 8;
constexpr uint32_t kDefaultNameParameter = 9;

constexpr double kChangelist = 89606;

// The process-wide tree and list.
ContainerItemPtr gTree;
std::vector<ConfigListEntry> gList;
// The main file exists but could not be read: it is set aside before the
// first write replaces it.
bool gSetAsidePending = false;

bool IdOf(const Orvanta::ItemPtr& item, UniqueID& id) {
  return item && UniqueID::FromString(item->GetName(), id) && !id.IsNull();
}

// A channel number: the whole name decimal digits.
bool ChannelNumber(const UString& name, uint32_t& number) {
  if (name.IsEmpty() || name.Length() > 9) return false;
  uint32_t n = 0;
  for (char16_t c : name) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + static_cast<uint32_t>(c - u'0');
  }
  number = n;
  return true;
}

UString Key(const char16_t* text) { return UString(text); }

void ShowFileError(int32_t line) { ShowConsoleError(CnslError{"ConfigManager", line, kCnslErrorFile}); }

}  // namespace

// One page of the file: its key and the (parameter, key) pairs it holds;
// a name entry is the TEXT of the long name.
struct ConfigManager::PageTable {
  struct Entry {
    uint32_t parameter;
    const char16_t* key;
    bool name;
  };
  const char16_t* page;
  std::vector<Entry> entries;
};

namespace {


const std::vector<ConfigManager::PageTable::Entry> kBandEntries = {
    {1, u"EQFreq", false}, {2, u"EQGain", false}, {3, u"EQQ", false}, {4, u"EQBandEnabled", false},
    {5, u"EQType", false}};

}  // namespace

namespace configpages {

using Table = ConfigManager::PageTable;

const Table kPageInput{u"PageInput",
                   {{8, u"ChannelName", true},    {1, u"InputMute", false},   {2, u"Trim", false},
                    {3, u"Pad", false},           {4, u"Boost", false},       {5, u"InputLevel", false},
                    {6, u"PhaseInvert", false},   {7, u"StereoPair", false},  {15, u"StereoSwap", false},
                    {16, u"StereoMode", false},   {17, u"StereoWidth", false}, {18, u"Limit", false},
                    {19, u"Lookahead", false},    {20, u"SoftClip", false},   {21, u"Phantom", false},
                    {22, u"InstrumentTrim", false}}};
const Table kPageEQ{u"PageEQ", {{1, u"EQEnable", false}}};
const Table kPageBands[7] = {{u"PageEQHPF", kBandEntries}, {u"PageEQLF", kBandEntries},  {u"PageEQLMF", kBandEntries},
                         {u"PageEQMF", kBandEntries},  {u"PageEQHMF", kBandEntries}, {u"PageEQHF", kBandEntries},
                         {u"PageEQLPF", kBandEntries}};
const Table kPageDynamics{u"PageDynamics", {{1, u"DynamicsEnable", false}}};
const Table kPageComp{u"PageComp",
                  {{1, u"CompEnable", false},
                   {2, u"CompThresh", false},
                   {3, u"CompRatio", false},
                   {4, u"CompAttack", false},
                   {5, u"CompRelease", false},
                   {6, u"CompTrim", false},
                   {7, u"CompKnee", false},
                   {8, u"CompDetectorMode", false}}};
const Table kPageLeveler{u"PageLeveler",
                     {{1, u"LevelerEnable", false},
                      {2, u"LevelerMode", false},
                      {3, u"LevelerGainReduction", false},
                      {4, u"LevelerMakeupGain", false}}};
const Table kPageRevSend{u"PageRevSend", {{1, u"RevSend", false}, {2, u"RevReturn", false}, {3, u"RevSendPan", false}}};
const Table kPageOutput{u"PageOutput",
                    {{9, u"OutputBusAssign", false}, {10, u"OutputMute", false}, {11, u"OutputFader", false}}};
const Table kPageMaster{u"PageMaster",
                    {{1, u"MasterFaderEnable", false}, {2, u"TBOutput", false}, {3, u"LBOutput", false}}};
const Table kPageMixInput{u"PageMixInput",
                      {{1, u"Solo", false},
                       {2, u"Mute", false},
                       {3, u"Pan", false},
                       {4, u"Fader", false},
                       {5, u"Balance", false},
                       {6, u"Width", false},
                       {7, u"BalWidthPref", false}}};
const Table kPageMix{u"PageMix",
                 {{8, u"BusName", true}, {1, u"BusAssign", false}, {2, u"BusMute", false}, {3, u"BusFader", false}}};
const Table kPageHostInput{u"PageHostInput", {{1, u"HostInputAssign", false}}};
const Table kPageRevAlgo{u"PageRevAlgo",
                     {{1, u"RevEnable", false},
                      {2, u"RevSplitPoint", false},
                      {3, u"RevTime", false},
                      {4, u"RevPreDelay", false},
                      {5, u"RevCutFreq", false},
                      {6, u"RevCutLevel", false},
                      {7, u"RevRefsSet", false},
                      {8, u"RevRefsSize", false},
                      {9, u"RevRefsLevel", false},
                      {10, u"RevTimeLo", false},
                      {11, u"RevTimeMid", false},
                      {12, u"RevTimeHi", false},
                      {13, u"RevFreqLo", false},
                      {14, u"RevFreqHi", false},
                      {15, u"RevWidth", false}}};
const Table kPageDevice{u"PageDevice",
                    {{1, u"ActiveBus", false},
                     {7, u"InputPrePost", false},
                     {8, u"MonitorLevel", false},
                     {16, u"ScopeLHostInID", false},
                     {17, u"ScopeRHostInID", false},
                     {18, u"SineFreq", false},
                     {19, u"SineAmp", false},
                     {20, u"WhiteAmp", false},
                     {21, u"PinkAmp", false},
                     {22, u"TBInput", false},
                     {23, u"LBInput", false},
                     {24, u"TBAttLevel", false},
                     {25, u"LBAttLevel", false},
                     {28, u"TBLink", false}}};

}  // namespace configpages

ConfigManager::ConfigManager(Device* device, UndoListManager* undoList)
    : fDevice(device), fUndoList(undoList), fPlatform(u"Win") {}

ConfigManager::~ConfigManager() = default;

// ---------------------------------------------------------------- the file

FileSpecification ConfigManager::ConfigFilePath(const UString& name) {
  // Each folder is made when missing; a failure other than "exists" throws
  // the Windows error code.
  const FileSpecification folder =
      FileSpecification::LocalAppDataFolder().GetChildFolder(Key(u"ZARN")).GetChildFolder(Key(u"Quorla FX"));
  return FileSpecification(folder, name);
}

ContainerItemPtr ConfigManager::ReadFile(const FileSpecification& file, bool* unreadable) {
  if (unreadable) *unreadable = false;
  if (!file.Exists()) return nullptr;
  try {
    return Orvanta::ReadItemFile(file);
  } catch (...) {
    if (unreadable) *unreadable = true;
    return nullptr;
  }
}

bool ConfigManager::WriteFile(const FileSpecification& file, const Orvanta::ItemPtr& tree) {
  if (!tree) return false;
  try {
    Orvanta::WriteItemFile(file, tree);
    return true;
  } catch (...) {
    return false;
  }
}

ContainerItemPtr ConfigManager::Root() {
  if (!gTree) {
    bool unreadable = false;
    ContainerItemPtr read = ReadFile(ConfigFilePath(), &unreadable);
    if (read) {
      gTree = read;
    } else {
      gTree = ContainerItem::Create(UString(kRootName));
      gSetAsidePending = unreadable;
    }
  }
  return gTree;
}

bool ConfigManager::IsValid(const ContainerItemPtr& tree) {
  return tree && tree->GetType() == Orvanta::kContainerType && tree->GetName() == UString(kRootName);
}

void ConfigManager::ReplaceForeignRoot() {
  // The foreign file is kept whole under another name; the console starts a
  // root of its own, so what it saves is listed.
  gSetAsidePending = true;
  gTree = ContainerItem::Create(UString(kRootName));
}

bool ConfigManager::Save() {
  if (!gTree) return false;
  try {
    const FileSpecification file = ConfigFilePath();
    if (gSetAsidePending && file.Exists()) {
      const FileSpecification aside = ConfigFilePath(UString(kSetAsideName));
      if (!MoveFileExW(reinterpret_cast<LPCWSTR>(file.GetPath().CStr()),
                       reinterpret_cast<LPCWSTR>(aside.GetPath().CStr()), MOVEFILE_REPLACE_EXISTING)) {
        // Nothing is written over a file that could not be kept.
        ShowFileError(__LINE__);
        return false;
      }
    }
    gSetAsidePending = false;
    if (WriteFile(file, gTree)) return true;
  } catch (...) {
  }
  ShowFileError(__LINE__);
  return false;
}

bool ConfigManager::WriteBackup() {
  if (!gTree || gList.empty()) return false;
  try {
    if (WriteFile(ConfigFilePath(UString(kBackupName)), gTree)) return true;
  } catch (...) {
  }
  ShowFileError(__LINE__);
  return false;
}

void ConfigManager::ForgetTree() {
  gTree.reset();
  gList.clear();
  gSetAsidePending = false;
}

bool ConfigManager::IsXmlFileName(const FileSpecification& file) {
  const UString name = file.GetName();
  if (name.Length() < 3) return false;
  static const char kXml[] = "xml";
  for (size_t i = 0; i < 3; ++i) {
    char16_t c = name[name.Length() - 3 + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(kXml[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- the list

void ConfigManager::RebuildList() {
  gList.clear();
  const ContainerItemPtr tree = Root();
  if (!IsValid(tree)) return;
  for (size_t i = 0; i < tree->GetItemCount(); ++i) {
    const ContainerItemPtr configuration = Orvanta::ToContainerItem(tree->GetItem(i));
    UniqueID id;
    if (!configuration || !IdOf(configuration, id)) continue;
    const auto name = configuration->FindUString(Key(u"ConfigName"));
    if (!name) continue;
    gList.push_back(ConfigListEntry{name->GetString(), id, DeviceTypeOfConfig(configuration)});
  }
}

const std::vector<ConfigListEntry>& ConfigManager::GetList() { return gList; }

int32_t ConfigManager::DeviceTypeOfConfig(const ContainerItemPtr& configuration) {
  return DeviceTypeFromName(configuration->GetUStringValue(Key(u"DeviceName")));
}

ContainerItemPtr ConfigManager::FindByID(const ContainerItemPtr& tree, const UniqueID& id) {
  if (!tree || id.IsNull()) return nullptr;
  for (size_t i = 0; i < tree->GetItemCount(); ++i) {
    const ContainerItemPtr configuration = Orvanta::ToContainerItem(tree->GetItem(i));
    UniqueID found;
    if (configuration && IdOf(configuration, found) && found == id) return configuration;
  }
  return nullptr;
}

bool ConfigManager::NameExists(const UString& name, const ContainerItemPtr& tree) {
  for (size_t i = 0; i < tree->GetItemCount(); ++i) {
    const ContainerItemPtr configuration = Orvanta::ToContainerItem(tree->GetItem(i));
    UniqueID id;
    if (!configuration || !IdOf(configuration, id)) continue;
    const auto text = configuration->FindUString(Key(u"ConfigName"));
    if (text && text->GetString() == name) return true;
  }
  return false;
}

void ConfigManager::ClearKeepName(const ContainerItemPtr& configuration) {
  const auto name = configuration->FindUString(Key(u"ConfigName"));
  while (configuration->GetItemCount() > 0) configuration->RemoveItem(configuration->GetItem(0));
  if (name) configuration->AddItem(name);
}

UniqueID ConfigManager::AssignNewID(const ContainerItemPtr& parent, const ContainerItemPtr& configuration) {
  const UniqueID id = UniqueID::Generate();
  if (parent) parent->RenameItem(configuration, id.ToString());
  return id;
}

// ---------------------------------------------------------------- operations

UniqueID ConfigManager::SaveNew(const UString& name, UniqueID id) {
  if (id.IsNull()) id = UniqueID::Generate();
  const ContainerItemPtr configuration = ContainerItem::Create(id.ToString());
  configuration->AddUString(Key(u"ConfigName"), name);
  BuildConfigItem(configuration);
  ContainerItemPtr tree = Root();
  if (!IsValid(tree)) {
    // A configuration added to a root of another name would never be
    // listed: that file is kept aside and a valid root begun.
    ReplaceForeignRoot();
    tree = Root();
  }
  tree->AddItem(configuration);
  Save();
  RebuildList();
  return id;
}

UniqueID ConfigManager::Overwrite(const UniqueID& id) {
  if (id.IsNull()) return UniqueID();
  const ContainerItemPtr tree = Root();
  UniqueID renewed;
  if (IsValid(tree)) {
    if (const ContainerItemPtr configuration = FindByID(tree, id)) {
      ClearKeepName(configuration);
      renewed = AssignNewID(tree, configuration);
      BuildConfigItem(configuration);
    }
  }
  if (tree) {
    Save();
    RebuildList();
  }
  return renewed;
}

void ConfigManager::Delete(const UniqueID& id) {
  if (id.IsNull()) return;
  const ContainerItemPtr tree = Root();
  if (IsValid(tree))
    if (const ContainerItemPtr configuration = FindByID(tree, id)) tree->RemoveItem(configuration);
  if (tree) {
    Save();
    RebuildList();
  }
}

void ConfigManager::Load(const UniqueID& id) {
  if (id.IsNull()) return;
  const ContainerItemPtr tree = Root();
  if (!IsValid(tree)) return;
  if (const ContainerItemPtr configuration = FindByID(tree, id)) LoadConfiguration(configuration);
}

void ConfigManager::Export(const FileSpecification& file) {
  const ContainerItemPtr tree = Root();
  if (!IsValid(tree)) return;
  if (!WriteFile(file, tree)) ShowFileError(__LINE__);
}

void ConfigManager::Import(const FileSpecification& file) {
  const ContainerItemPtr tree = Root();
  const ContainerItemPtr imported = ReadFile(file, nullptr);
  if (!IsValid(tree) || !IsValid(imported)) return;
  for (size_t i = 0; i < imported->GetItemCount(); ++i) {
    const ContainerItemPtr configuration = Orvanta::ToContainerItem(imported->GetItem(i));
    if (!configuration) continue;
    // The file's root stays the configuration's parent for a renaming.
    UniqueID id;
    if (!IdOf(configuration, id)) continue;
    const auto stamp = configuration->FindDouble(Key(u"TimeStampV1"));
    const double time = stamp ? stamp->GetValue() : 0.0;
    bool clash = false;
    bool present = false;
    for (size_t j = 0; j < tree->GetItemCount() && !present; ++j) {
      const ContainerItemPtr local = Orvanta::ToContainerItem(tree->GetItem(j));
      UniqueID localID;
      if (!local || !IdOf(local, localID) || localID != id) continue;
      clash = true;
      const auto localStamp = local->FindDouble(Key(u"TimeStampV1"));
      const double localTime = localStamp ? localStamp->GetValue() : 0.0;
      present = time != 0.0 && localTime != 0.0 && time == localTime;
    }
    if (present) continue;
    if (clash) AssignNewID(imported, configuration);
    ImportOne(tree, configuration);
  }
  Save();
  RebuildList();
}

bool ConfigManager::ImportOne(const ContainerItemPtr& tree, const ContainerItemPtr& configuration) {
  const auto nameItem = configuration->FindUString(Key(u"ConfigName"));
  const UString name = configuration->GetUStringValue(Key(u"ConfigName"));
  UString candidate = name;
  for (int32_t counter = 1; NameExists(candidate, tree); ++counter)
    candidate = name + UString(u" (") + Orvanta::IntToUString(counter) + UString(u")");
  if (nameItem && candidate != name && candidate != nameItem->GetString()) nameItem->SetString(candidate);
  tree->AddItem(configuration);
  return true;
}

// ---------------------------------------------------------------- values

Value* ConfigManager::GetValue(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
  if (!fDevice) return nullptr;
  switch (kind) {
    case kKindInput:
      return channel < fDevice->InputChannelCount() ? fDevice->GetInputValue(channel, section, parameter) : nullptr;
    case kKindBusInput:
      return channel < fDevice->BusCount() && section < fDevice->InputChannelCount()
                 ? fDevice->GetBusInputValue(channel, section, parameter)
                 : nullptr;
    case kKindBus:
      return channel < fDevice->BusCount() ? fDevice->GetBusValue(channel, section, parameter) : nullptr;
    case kKindOutput:
      return channel < fDevice->OutputChannelCount() ? fDevice->GetOutputValue(channel, section, parameter)
                                                     : nullptr;
    case kKindDevice:
      return fDevice->GetDeviceValue(parameter);
    case kKindReverb:
      return fDevice->GetReverbValue(section, parameter);
    case kKindHostInput:
      // Held to the model's host inputs: a number read from a file must not
      // reach past the model's tables.
      return fDevice->GetValueChecked(kind, channel, section, parameter);
    default:
      return nullptr;
  }
}

bool ConfigManager::AddValueItem(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter,
                                 const ContainerItemPtr& page) {
  if (!fDevice || !page) return false;
  Value* value = GetValue(kind, channel, section, parameter);
  if (!value) return false;
  const Orvanta::ItemPtr item = value->MakeItem();
  if (!item) return false;
  page->AddItem(item);
  return true;
}

bool ConfigManager::AddNameItem(uint32_t kind, uint32_t channel, const ContainerItemPtr& page) {
  Value* name = GetValue(kind, channel, 0, kLongNameParameter);
  Value* defaultName = GetValue(kind, channel, 0, kDefaultNameParameter);
  if (!name || !defaultName || !page) return false;
  if (name->GetText() == defaultName->GetText()) return false;
  const Orvanta::ItemPtr item = name->MakeItem();
  if (!item) return false;
  page->AddItem(item);
  return true;
}

void ConfigManager::RestoreValue(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter,
                                 const UString& key, const ContainerItemPtr& page) {
  if (!fDevice || !page) return;
  const Orvanta::ItemPtr item = page->FindDouble(key);
  if (!item) return;
  UString flag;
  if (item->GetAttribute(Key(u"enMix"), flag) && flag == UString(u"true")) {
    if (channel >= fDevice->MixCount()) return;
    channel = fDevice->BusToMix(channel);
  }
  if (item->GetAttribute(Key(u"enInput"), flag) && flag == UString(u"true")) {
    if (section >= fDevice->InputStripListSize()) return;
    section = fDevice->InputStripListEntry(section);
  }
  if (Value* value = GetValue(kind, channel, section, parameter)) value->ApplyItem(item, fRestoreForce);
}

void ConfigManager::RestoreName(uint32_t kind, uint32_t channel, const UString& key, const ContainerItemPtr& page) {
  if (!fDevice || !page) return;
  const Orvanta::ItemPtr item = page->FindUString(key);
  if (!item) return;
  if (Value* value = GetValue(kind, channel, 0, kLongNameParameter)) value->ApplyItem(item, fRestoreForce);
}

ContainerItemPtr ConfigManager::WritePage(const PageTable& table, uint32_t kind, uint32_t channel, uint32_t section) {
  const ContainerItemPtr page = ContainerItem::Create(UString(table.page));
  for (const auto& entry : table.entries) {
    if (entry.name)
      AddNameItem(kind, channel, page);
    else
      AddValueItem(kind, channel, section, entry.parameter, page);
  }
  return page->GetItemCount() ? page : nullptr;
}

void ConfigManager::ReadPage(const PageTable& table, uint32_t kind, uint32_t channel, uint32_t section,
                             const ContainerItemPtr& parent) {
  const ContainerItemPtr page = parent ? parent->FindContainer(UString(table.page)) : nullptr;
  if (!page) return;
  for (const auto& entry : table.entries) {
    if (entry.name)
      RestoreName(kind, channel, UString(entry.key), page);
    else
      RestoreValue(kind, channel, section, entry.parameter, UString(entry.key), page);
  }
}

void ConfigManager::WriteChannelPages(const ContainerItemPtr& container, uint32_t kind, uint32_t channel) {
  using namespace configpages;
  AddItemIfNotEmpty(container, WritePage(kind == kKindInput ? kPageInput : kPageOutput, kind, channel, 0));
  AddItemIfNotEmpty(container, WritePage(kPageEQ, kind, channel, 1));
  for (uint32_t band = 0; band < 7; ++band) AddItemIfNotEmpty(container, WritePage(kPageBands[band], kind, channel, 2 + band));
  AddItemIfNotEmpty(container, WritePage(kPageDynamics, kind, channel, 9));
  AddItemIfNotEmpty(container, WritePage(kPageComp, kind, channel, 10));
  AddItemIfNotEmpty(container, WritePage(kPageLeveler, kind, channel, 11));
  AddItemIfNotEmpty(container, WritePage(kPageRevSend, kind, channel, 12));
  if (kind == kKindOutput) AddItemIfNotEmpty(container, WritePage(kPageMaster, kind, channel, 13));
}

void ConfigManager::ReadChannelPages(const ContainerItemPtr& container, uint32_t kind, uint32_t channel) {
  using namespace configpages;
  ReadPage(kind == kKindInput ? kPageInput : kPageOutput, kind, channel, 0, container);
  ReadPage(kPageEQ, kind, channel, 1, container);
  for (uint32_t band = 0; band < 7; ++band) ReadPage(kPageBands[band], kind, channel, 2 + band, container);
  ReadPage(kPageDynamics, kind, channel, 9, container);
  ReadPage(kPageComp, kind, channel, 10, container);
  ReadPage(kPageLeveler, kind, channel, 11, container);
  ReadPage(kPageRevSend, kind, channel, 12, container);
  if (kind == kKindOutput) ReadPage(kPageMaster, kind, channel, 13, container);
}

void ConfigManager::BuildConfigItem(const ContainerItemPtr& configuration) {
  using namespace configpages;
  if (!configuration) return;
  configuration->AddDouble(Key(u"TimeStampV1"), Orvanta::GetCurrentTime());
  configuration->AddUString(Key(u"DeviceName"), console::DeviceTypeName(fDevice ? fDevice->DeviceType() : 0));
  configuration->AddUString(Key(u"DeviceUID"), fDevice ? fDevice->GetUID() : UString());
  configuration->AddUString(Key(u"Platform"), fPlatform);
  configuration->AddDouble(Key(u"Changelist"), kChangelist);

  const uint32_t inputs = fDevice ? fDevice->InputChannelCount() : 0;
  const uint32_t buses = fDevice ? fDevice->BusCount() : 0;
  const uint32_t outputs = fDevice ? fDevice->OutputChannelCount() : 0;
  const uint32_t hostInputs = fDevice ? fDevice->HostInputCount() : 0;

  const ContainerItemPtr inputList = configuration->AddContainer(Key(u"Input"));
  for (uint32_t c = 0; c < inputs; ++c)
    WriteChannelPages(inputList->AddContainer(Orvanta::IntToUString(int32_t(c))), kKindInput, c);

  const ContainerItemPtr busList = configuration->AddContainer(Key(u"Bus"));
  for (uint32_t b = 0; b < buses; ++b) {
    const ContainerItemPtr bus = busList->AddContainer(Orvanta::IntToUString(int32_t(b)));
    const ContainerItemPtr busInputs = bus->AddContainer(Key(u"Input"));
    for (uint32_t i = 0; i < inputs; ++i)
      AddItemIfNotEmpty(busInputs->AddContainer(Orvanta::IntToUString(int32_t(i))),
                        WritePage(kPageMixInput, kKindBusInput, b, i));
    AddItemIfNotEmpty(bus, WritePage(kPageMix, kKindBus, b, 0));
    AddItemIfNotEmpty(bus, WritePage(kPageRevSend, kKindBus, b, 1));
  }

  const ContainerItemPtr outputList = configuration->AddContainer(Key(u"Output"));
  for (uint32_t o = 0; o < outputs; o += 2)
    WriteChannelPages(outputList->AddContainer(Orvanta::IntToUString(int32_t(o))), kKindOutput, o);

  const ContainerItemPtr hostList = configuration->AddContainer(Key(u"HostInput"));
  for (uint32_t h = 0; h < hostInputs; ++h)
    AddItemIfNotEmpty(hostList->AddContainer(Orvanta::IntToUString(int32_t(h))),
                      WritePage(kPageHostInput, kKindHostInput, h, 0));

  AddItemIfNotEmpty(configuration, WritePage(kPageRevAlgo, kKindReverb, 0, 0));
  AddItemIfNotEmpty(configuration, WritePage(kPageDevice, kKindDevice, 0, 0));
}

void ConfigManager::LoadConfiguration(const ContainerItemPtr& configuration) {
  using namespace configpages;
  if (!fDevice || !configuration) return;
  const UString name = configuration->GetUStringValue(Key(u"ConfigName"));
  CoreDevice* core = fDevice->GetCoreDevice();
  if (core) core->BeginParamBurst(true);
  if (fUndoList)
    fUndoList->BeginGroupedAction(Orvanta::GetLocalizedString("LoadConfiguration") + UString(u" '") + name +
                                  UString(u"'"));

  for (size_t i = 0; i < configuration->GetItemCount(); ++i) {
    const ContainerItemPtr group = Orvanta::ToContainerItem(configuration->GetItem(i));
    if (!group) continue;
    const UString& groupName = group->GetName();
    if (groupName == UString(u"Input") || groupName == UString(u"Output") || groupName == UString(u"HostInput")) {
      for (size_t c = 0; c < group->GetItemCount(); ++c) {
        const ContainerItemPtr channel = Orvanta::ToContainerItem(group->GetItem(c));
        uint32_t number = 0;
        if (!channel || !ChannelNumber(channel->GetName(), number)) continue;
        if (groupName == UString(u"Input"))
          ReadChannelPages(channel, kKindInput, number);
        else if (groupName == UString(u"Output"))
          ReadChannelPages(channel, kKindOutput, number);
        else
          ReadPage(kPageHostInput, kKindHostInput, number, 0, channel);
      }
    } else if (groupName == UString(u"Bus")) {
      // Buses by their numbers 0 .. children - 1 only.
      const size_t count = group->GetItemCount();
      for (size_t b = 0; b < count; ++b) {
        const ContainerItemPtr bus = group->FindContainer(Orvanta::IntToUString(int32_t(b)));
        if (!bus) continue;
        if (const ContainerItemPtr busInputs = bus->FindContainer(Key(u"Input"))) {
          for (size_t c = 0; c < busInputs->GetItemCount(); ++c) {
            const ContainerItemPtr input = Orvanta::ToContainerItem(busInputs->GetItem(c));
            uint32_t number = 0;
            if (!input || !ChannelNumber(input->GetName(), number)) continue;
            ReadPage(kPageMixInput, kKindBusInput, uint32_t(b), number, input);
          }
        }
        ReadPage(kPageMix, kKindBus, uint32_t(b), 0, bus);
        ReadPage(kPageRevSend, kKindBus, uint32_t(b), 1, bus);
      }
    }
  }
  ReadPage(kPageRevAlgo, kKindReverb, 0, 0, configuration);
  ReadPage(kPageDevice, kKindDevice, 0, 0, configuration);

  // The whole load is one undo step.
  if (fUndoList && fUndoList->IsGrouping()) fUndoList->EndGroupedAction();
  if (core) {
    core->CommitEdit(true);
    core->EndParamBurst();
  }
}
