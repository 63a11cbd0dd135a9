#include "consoles/pci-console/SLConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardApi.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/ConsoleShell.h"
#include "consoles/pci-console/SLConsoleSupport.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/codepages.h"
#include "platform/win32/debugapi.h"

using namespace pci_console;

namespace pci_console {

std::string Narrow(const char16_t* text) {
  if (!text || !*text) return {};
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.resize(static_cast<size_t>(bytes - 1));
  return out;
}

void SetItemText(ComboItem* item, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(item->text, sizeof item->text, format, args);
  va_end(args);
}

void TraceAssert(int line) {
  char text[128];
  std::snprintf(text, sizeof text, "assert failed %s %d\n", "SLConsole", line);
  OutputDebugStringA(text);
}

}  // namespace pci_console

namespace {

bool WindowsAboveVersion4() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 5;
  return VerifyVersionInfoW(&version, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL));
}

bool WindowsSixOrLater() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  return VerifyVersionInfoW(&version, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL));
}

std::string SlotName(int slot) {
  char16_t text[64] = {};
  Checked(zarn::GetInterfaceSlotName, static_cast<uint32_t>(slot), text, 64u);
  return Narrow(text);
}

}  // namespace

SLConfigChangeScope::SLConfigChangeScope(SLConsole* console) : fConsole(console) {
  if (!Checked(zarn::AreClientBuffersUnmapped)) throw SLConsole::kCardInUse;
  StatusBlock status{};
  fToken = zarn::BeginConfigChange(&status);
  if (status.code != 0) throw SLConsole::kCardInUse;
}

SLConfigChangeScope::~SLConfigChangeScope() {
  if (fToken == 0) return;
  // The notification the closing change itself causes is not a reason to
  // re-read the panel.
  const bool pending = fConsole->fRefreshPending.load();
  StatusBlock status{};
  zarn::EndConfigChange(&status, fToken);
  fConsole->fRefreshPending = pending;
}

SLConsole::SLConsole(SLGuiAdapter* adapter) : fAdapter(adapter) {}

SLConsole::~SLConsole() {
  // Cancel: what changed since start-up goes back. Nothing here may throw.
  if (!fCommitted && fSnapshot) {
    StatusBlock status{};
    zarn::ApplySettings(&status, fSnapshot, static_cast<uint32_t>(fSnapshotSize), 3);
  }
  if (fClientId != 0) {
    StatusBlock status{};
    zarn::UnregisterClient(&status, static_cast<uint32_t>(fClientId));
  }
  zarn::ReleaseApiSession();
  std::free(fSnapshot);
}

void SLConsole::OnDriverEvent(uint64_t context, uint32_t code, uint32_t, uint32_t) {
  if (code == 2 || code == 4 || code == 5)
    reinterpret_cast<SLConsole*>(static_cast<uintptr_t>(context))->fRefreshPending = true;
}

void SLConsole::OnBufferSwitch(uint64_t, const void*, uint64_t, uint64_t) {}

const GrowableArray& SLConsole::Items(int comboId) const {
  switch (comboId) {
    case kRateCombo: return fRateItems;
    case kClockCombo: return fClockItems;
    case kBufferCombo: return fBufferItems;
    case kStoredPairCombo: return fStoredPairItems;
    case kInterfaceCombo: return fInterfaceItems;
    default: return fSourceItems;
  }
}

// ---- start-up ----

void SLConsole::StartUp() {
  SignIn();
  fRoutingSupported = Checked(zarn::IsFeatureSupported, 0u) != 0;
  fMonoRouting = fRoutingSupported && fAdapter->ReadPref(kPrefTag, 128, 0) != 0;
  fRoutingEnabled = fAdapter->ReadPref(kPrefTag, 129, 0) != 0;
  {
    SLConfigChangeScope scope(this);
    Checked(zarn::RefreshInterfaceState, scope.Token(), 0u);
    fAdapter->GetMetrics(&fMetrics);
    TakeSnapshot();
    fLayoutState = 1;  // the template is drawn for the routing layout
    // Bank mode cannot show a card whose banks are not uniform.
    if (!fRoutingEnabled && !AllBanksUniform()) fRoutingEnabled = true;
    Relayout();
    RebuildLists();
    ReadAll();
    fCommitted = false;
    {
      SLScopedFlag updating(this);
      fAdapter->SetCheck(kMonoCheck, fMonoRouting);
      fAdapter->SetCheck(kRoutingCheck, fRoutingEnabled);
      fAdapter->ShowControl(kMonoCheck, fRoutingEnabled && fRoutingSupported);
      fAdapter->ShowControl(kStoredPairCombo, 0);
      fAdapter->ShowControl(kWaveRtCheck, WindowsSixOrLater());
      fAdapter->SetCheck(kWaveRtCheck, (Checked(zarn::GetWaveFlags) & 1) != 0);
    }
    if (!fRoutingEnabled || !fRoutingSupported) fAdapter->MoveControlBy(kRoutingCheck, 0, fMetrics.RoutingCheckShift);
  }
}

void SLConsole::SignIn() {
  const ClientTarget events{clientapi::CallbackWord(&SLConsole::OnDriverEvent), clientapi::ContextWord(this), 0};
  fClientId = static_cast<int32_t>(Checked(zarn::RegisterClient, 1u, events));
  if (!Checked(zarn::AreClientBuffersUnmapped)) throw kCardInUse;
  // While the console is signed in the card is not the wave devices'.
  Checked(zarn::SetWaveDevicesEnabled, 0u, static_cast<uint32_t>(fClientId));
  const ClientTarget buffers{clientapi::CallbackWord(&SLConsole::OnBufferSwitch), clientapi::ContextWord(this), 0};
  Checked(zarn::SetClientBufferTarget, static_cast<uint32_t>(fClientId), buffers);
}

void SLConsole::TakeSnapshot() {
  std::free(fSnapshot);
  fSnapshot = nullptr;
  fSnapshotSize = 0;
  // A snapshot that cannot be taken is no snapshot: Cancel restores nothing.
  StatusBlock status{};
  const uint32_t size = zarn::GetSettingsSize(&status);
  if (status.code != 0 || size == 0) return;
  auto* buffer = static_cast<uint8_t*>(std::malloc(size));
  if (!buffer) return;
  uint32_t length = 0;
  zarn::ReadSettings(&status, buffer, size, &length);
  if (status.code != 0) {
    std::free(buffer);
    return;
  }
  fSnapshot = buffer;
  fSnapshotSize = static_cast<int32_t>(length);
}

uint64_t SLConsole::InterfaceIdOf(int slot) {
  uint64_t id = 0;
  Checked(zarn::GetInterfaceId, &id, static_cast<uint32_t>(sizeof id), static_cast<uint32_t>(slot));
  return id;
}

void SLConsole::AddItem(GrowableArray& list, int32_t id, const char* text) {
  ComboItem item{};
  SetItemText(&item, "%s", text);
  item.id = id;
  list.Append(&item);
}

void SLConsole::AddClockItem(int32_t id, int stringNumber, int slot) {
  if (!Checked(zarn::IsClockSourceAvailable, static_cast<uint32_t>(id))) return;
  std::string prefix;
  if (slot >= 0) {
    prefix = SlotName(slot);
  } else {
    char16_t card[64] = {};
    Checked(zarn::GetCardModelName, card, 64u);
    prefix = Narrow(card);
  }
  ComboItem item{};
  SetItemText(&item, "%s: %s", prefix.c_str(), ConsoleStringById(static_cast<UINT>(stringNumber)).c_str());
  item.id = id;
  fClockItems.Append(&item);
}

void SLConsole::RebuildLists() {
  SLScopedFlag updating(this);
  const int n = static_cast<int>(Checked(zarn::GetInterfaceCount));
  fClockItems.SetCount(0);
  AddClockItem(0, 2001, -1);
  AddClockItem(1, 2002, -1);
  AddClockItem(2, 2003, -1);
  AddClockItem(3, 2004, -1);
  for (int i = 0; i < n; ++i) {
    if (!Checked(zarn::IsInterfacePresent, static_cast<uint32_t>(i))) continue;
    AddClockItem(4 + i, 2005, i);
    const std::string slotName = SlotName(i);
    const uint64_t id = InterfaceIdOf(i);
    for (uint32_t k = 0;; ++k) {
      char16_t source[64] = {};
      if (!Checked(zarn::GetInterfaceClockSourceName, id, k, source, 64u)) break;
      ComboItem item{};
      SetItemText(&item, "%s: %s", slotName.c_str(), Narrow(source).c_str());
      item.id = static_cast<int32_t>(((8u + static_cast<uint32_t>(i)) << 16) | k);
      fClockItems.Append(&item);
    }
  }
  fInterfaceItems.SetCount(0);
  for (int i = 0; i < n; ++i)
    if (Checked(zarn::IsInterfacePresent, static_cast<uint32_t>(i))) AddItem(fInterfaceItems, i, SlotName(i).c_str());
  BuildSourceList();
}

void SLConsole::FillCombo(GrowableArray& list, int control, int32_t id) {
  fAdapter->ClearComboBox(control);
  int selected = -200;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const ComboItem& item = list.Item<ComboItem>(i);
    fAdapter->AddComboItem(control, item.text);
    if (id != -200 && item.id == id) selected = i + 1;  // the last match wins
  }
  fAdapter->SelectComboItem(control, selected);
}

int32_t SLConsole::ItemIdAt(const GrowableArray& list, int n) {
  if (n < 1 || n > list.Count()) return -200;
  return list.Item<ComboItem>(n - 1).id;
}

void SLConsole::ReadAll() {
  SLScopedFlag updating(this);
  const uint32_t c = Checked(zarn::GetClockSource);
  int32_t selected = static_cast<int32_t>(c);
  if (c > 7) {
    const uint32_t slot = c - 8;
    selected = -1;
    if (slot < Checked(zarn::GetInterfaceCount) && Checked(zarn::IsInterfacePresent, slot))
      selected = static_cast<int32_t>((c << 16) | Checked(zarn::GetInterfaceSyncBank, InterfaceIdOf(static_cast<int>(slot))));
  }
  FillCombo(fClockItems, kClockCombo, selected);
  BuildRateList();
  BuildBufferList();
  ShowStoredPair();
  const int32_t first = fInterfaceItems.Count() > 0 ? fInterfaceItems.Item<ComboItem>(0).id : -1;
  FillCombo(fInterfaceItems, kInterfaceCombo, first);
  if (AllBanksUniform() || fRoutingEnabled) {
    SelectInterface(first);
  } else {
    fShownSlot = first;
    EnableRouting(true);
  }
  UpdateStatusLine();
  UpdateLinkLabel(fShownSlot);
}

void SLConsole::BuildRateList() {
  fRateItems.SetCount(0);
  for (uint32_t k = 0;; ++k) {
    const uint32_t rate = Checked(zarn::GetSampleRateAtIndex, k);
    if (rate == 0) break;
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(rate));
    AddItem(fRateItems, static_cast<int32_t>(rate), text);
  }
  FillCombo(fRateItems, kRateCombo, static_cast<int32_t>(Checked(zarn::GetSampleRate)));
}

void SLConsole::BuildBufferList() {
  const uint32_t m = Checked(zarn::GetBufferMultipleAtIndex, 0u);
  fBufferItems.SetCount(0);
  const bool small = WindowsAboveVersion4();
  const struct {
    uint32_t multiple, size;
    bool always;
  } rows[] = {{1, 1, false}, {1, 2, false}, {1, 4, false}, {1, 8, true},
              {4, 4, true},  {4, 8, true},  {16, 4, true}, {16, 8, true}};
  for (const auto& row : rows) {
    if (!row.always && !small) continue;
    const uint32_t multiple = row.multiple * m;
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(multiple * row.size * 16));
    AddItem(fBufferItems, static_cast<int32_t>((multiple << 16) | row.size), text);
  }
  const uint32_t current = (Checked(zarn::GetBufferMultiple) << 16) | Checked(zarn::GetBufferSize);
  FillCombo(fBufferItems, kBufferCombo, static_cast<int32_t>(current));
}

void SLConsole::BuildStoredPairList() {
  fStoredPairItems.SetCount(0);
  const uint32_t outputs = Checked(zarn::GetOutputChannelCount);
  for (uint32_t c = 0; c < outputs; c += 2)
    if (IsPairFromComputer(c)) AddItem(fStoredPairItems, static_cast<int32_t>(c), PairLabel(c).c_str());
}

void SLConsole::ShowStoredPair() {
  uint32_t first = 0, second = 0;
  Checked(zarn::GetStoredChannelPair, &first, &second);
  FillCombo(fStoredPairItems, kStoredPairCombo, static_cast<int32_t>(first));
}

void SLConsole::UpdateStatusLine() {
  const uint32_t in = Checked(zarn::GetEnabledInputCount);
  const uint32_t out = Checked(zarn::GetEnabledOutputCount);
  const uint32_t channels = in == 0 && out == 0 ? 0 : in + out + 2;
  const uint32_t bytes = Checked(zarn::IsFeatureSupported, 4u) ? 3 : 4;
  const uint32_t rate = Checked(zarn::GetSampleRate);
  char text[256];
  std::snprintf(text, sizeof text, ConsoleString(13).c_str(), static_cast<long>(in), static_cast<long>(out),
                static_cast<double>(channels) * rate * bytes / 1048576.0);
  if (std::strcmp(text, fStatusText) == 0) return;
  std::snprintf(fStatusText, sizeof fStatusText, "%s", text);
  RECT r{};
  fAdapter->GetControlRect(kStatusLine, &r);
  fAdapter->DestroyControl(kStatusLine);
  fAdapter->CreateLabel(kStatusLine, r, 0, fStatusText);
}

bool SLConsole::RefreshIfPending() {
  if (!fRefreshPending.load()) return false;
  RebuildLists();
  ReadAll();
  fRefreshPending = false;
  return true;
}

void SLConsole::OnTimer() {
  Checked(zarn::PollInterfaceConnections);
  RefreshIfPending();
}

// ---- events ----

void SLConsole::OnCheckBox(int id, bool on) {
  if (fUpdating || RefreshIfPending()) return;
  if (id == kMonoCheck) {
    if (fShownSlot < 0) {
      fMonoRouting = false;
      SLScopedFlag updating(this);
      fAdapter->SetCheck(kMonoCheck, 0);
    } else {
      SetMonoRouting(on);
    }
  } else if (id == kWaveRtCheck) {
    if (on) Checked(zarn::SetWaveFlags, 1u, 0u);
    else Checked(zarn::SetWaveFlags, 0u, 1u);
  } else if (id == kRoutingCheck) {
    EnableRouting(on);
  } else if (id > 100 && fShownSlot >= 0) {
    int32_t kind = 0, index = 0;
    if (LookupControl(id, &kind, &index)) OnChannelControl(kind, index, on ? 1 : 0);
  }
  fRefreshPending = false;
}

void SLConsole::OnButton(int id) {
  if (fUpdating || RefreshIfPending()) return;
  switch (id) {
    case kSaveButton:
      SaveSettings();
      break;
    case kLoadButton:
      LoadSettings();
      break;
    case kRefreshButton: {
      HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      SLConfigChangeScope scope(this);
      Checked(zarn::RefreshInterfaceState, scope.Token(), 1u);
      fShownSlot = -1;
      SetCursor(previous);
      RebuildLists();
      ReadAll();
      break;
    }
    case kOptionsButton:
      OpenInterfaceOptions();
      break;
    default:
      break;
  }
  fRefreshPending = false;
}

void SLConsole::OnComboSelect(int id, int selection) {
  if (fUpdating || RefreshIfPending()) return;
  if (id >= 100) {
    int32_t kind = 0, index = 0;
    if (LookupControl(id, &kind, &index)) OnChannelControl(kind, index, selection);
  } else {
    switch (id) {
      case kRateCombo: ApplySampleRate(ItemIdAt(fRateItems, selection)); break;
      case kClockCombo: ApplyClockItem(ItemIdAt(fClockItems, selection)); break;
      case kBufferCombo: ApplyBufferItem(ItemIdAt(fBufferItems, selection)); break;
      case kStoredPairCombo: ApplyStoredPair(ItemIdAt(fStoredPairItems, selection)); break;
      case kInterfaceCombo: SelectInterface(ItemIdAt(fInterfaceItems, selection)); break;
      default: break;
    }
    UpdateStatusLine();
  }
  fRefreshPending = false;
}

void SLConsole::ApplySampleRate(int32_t rate) {
  if (rate <= 0) return;
  if (Checked(zarn::SampleRateChangeNeedsRestart, static_cast<uint32_t>(rate))) {
    {
      SLConfigChangeScope scope(this);
      Checked(zarn::SetSampleRate, static_cast<uint32_t>(rate), scope.Token());
    }
    // A new rate multiple changes the buffer list and the clock sources.
    // The driver's notice of it may reach the notification thread only
    // after the scope has put the flag back, so the panel is read anew
    // whether or not it has arrived.
    fRefreshPending = true;
    RefreshIfPending();
  } else {
    Checked(zarn::SetSampleRate, static_cast<uint32_t>(rate), 0u);
  }
}

void SLConsole::ApplyBufferItem(int32_t value) {
  if (value < 0) return;
  SLConfigChangeScope scope(this);
  Checked(zarn::SetBufferMultiple, static_cast<uint32_t>(value) >> 16, scope.Token());
  Checked(zarn::SetBufferSize, static_cast<uint32_t>(value) & 0xFFFF, scope.Token());
}

void SLConsole::ApplyClockItem(int32_t value) {
  if (value < 0) return;
  const int n = static_cast<int>(Checked(zarn::GetInterfaceCount));
  const uint32_t v = static_cast<uint32_t>(value);
  if (v > 7) {
    const uint32_t c = v >> 16;
    const int slot = static_cast<int>(c) - 8;
    const uint32_t k = v & 0xFFFF;
    CheckOpticalClock(InterfaceIdOf(slot), slot, static_cast<int>(k));
    Checked(zarn::SetClockSource, c);
    for (int j = 0; j < n; ++j) {
      if (!Checked(zarn::IsInterfacePresent, static_cast<uint32_t>(j))) continue;
      if (j == slot) Checked(zarn::SetInterfaceSyncBank, InterfaceIdOf(j), k);
      else Checked(zarn::ClearInterfaceSyncBank, InterfaceIdOf(j));
    }
  } else {
    Checked(zarn::SetClockSource, v);
    for (int j = 0; j < n; ++j)
      if (Checked(zarn::IsInterfacePresent, static_cast<uint32_t>(j))) Checked(zarn::ClearInterfaceSyncBank, InterfaceIdOf(j));
  }
}

void SLConsole::ApplyStoredPair(int32_t channel) {
  if (channel < 0) return;
  Checked(zarn::SetStoredChannelPair, static_cast<uint32_t>(channel), static_cast<uint32_t>(channel) + 1);
}

void SLConsole::CommitSettings() {
  fCommitted = true;
  if (fRoutingSupported) fAdapter->WritePref(kPrefTag, 128, fMonoRouting);
  fAdapter->WritePref(kPrefTag, 129, fRoutingEnabled);
  Checked(zarn::SaveDriverPrefs);
}

void SLConsole::SaveSettings() {
  const uint32_t size = Checked(zarn::GetSettingsSize);
  // The preferences and the driver's own are saved; a later Cancel still
  // restores the start-up snapshot.
  const bool committed = fCommitted;
  CommitSettings();
  fCommitted = committed;
  auto* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!buffer) throw kOutOfMemory;
  try {
    uint32_t length = 0;
    Checked(zarn::ReadSettings, buffer, size, &length);
    fAdapter->SaveSettingsFile(buffer, length);
  } catch (...) {
    std::free(buffer);
    throw;
  }
  std::free(buffer);
}

void SLConsole::LoadSettings() {
  uint32_t size = 0;
  uint8_t* data = fAdapter->LoadSettingsFile(&size, kLongestSettingsFile);
  if (!data) {
    // A file too long to be a saved configuration says so; a cancelled
    // choice or a file that could not be read leaves all as it was.
    if (size > kLongestSettingsFile) ShowDriverMessage(5002);
    return;
  }
  // Channel enables, routing and interface settings only: the file's rate,
  // clock and buffer are not applied. A block the driver refuses is shown
  // with the driver's word for it, and nothing of it is applied.
  StatusBlock status{};
  zarn::ApplySettings(&status, data, size, 2);
  std::free(data);
  if (status.code != 0) {
    zarn::ZARN_Exception refused{};
    refused.code = static_cast<int32_t>(status.code);
    std::memcpy(refused.text, status.text, sizeof refused.text);
    ShowDriverErrorBox(refused);
  }
  RebuildLists();
  ReadAll();
}

void SLConsole::ShowDriverMessage(UINT id) {
  MessageBoxA(fAdapter->GetWindowHandle(), ConsoleStringById(id).c_str(), "", MB_OK | MB_ICONERROR);
}
