#include "consoles/smpte-console/console/SMPTEConsole.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/smpte-console/ConsoleClient.h"
#include "consoles/smpte-console/GraphicContext.h"
#include "consoles/smpte-console/MainDevice.h"
#include "platform/ui/messagebox.h"
#include "platform/win32/clock.h"
#include "platform/win32/unicode.h"

namespace smpte_console {

namespace {

// Frames per 100 seconds by rate or format number.
int Fps100(uint32_t number) {
  static constexpr int kFps100[4] = {2400, 2500, 2997, 3000};
  return number < 4 ? kFps100[number] : 3000;
}

struct RateRow {
  const char16_t* text;
  uint32_t rate;
  uint32_t format;
};
constexpr RateRow kFrameRates[5] = {
    {u"24 fps", 0, 0}, {u"25 fps", 1, 1}, {u"29.97 fps Drop", 2, 2}, {u"29.97 fps Non-Drop", 2, 3}, {u"30 fps", 3, 3}};

struct DurationRow {
  const char16_t* text;
  uint32_t ms;
};
constexpr DurationRow kAddressDurations[9] = {
    {u"none", 0},          {u"0.1 second", 100}, {u"0.2 second", 200},  {u"0.5 second", 500},
    {u"1 second", 1000},   {u"2 seconds", 2000}, {u"5 seconds", 5000},  {u"10 seconds", 10000},
    {u"infinite", 0xFFFFFFFFu}};
constexpr DurationRow kClockDurations[10] = {
    {u"none", 0},           {u"1 second", 1000},   {u"2 seconds", 2000},  {u"5 seconds", 5000},
    {u"10 seconds", 10000}, {u"30 seconds", 30000}, {u"1 minute", 60000},  {u"2 minutes", 120000},
    {u"5 minutes", 300000}, {u"infinite", 0xFFFFFFFFu}};

constexpr const char* kClockNames[4] = {"Internal", "ADAT", "SMPTE", "Video"};

// The interface models whose clock sources 1-3 are the ADAT banks.
constexpr uint32_t kTroskModel = 0x5472736B;
constexpr uint32_t kTroskmk3Model = 0x54726B33;

constexpr size_t kNameChars = 128;

std::u16string Wide(const char* text) { return platform::text::Utf8ToUtf16(text ? text : ""); }

uint64_t IdOf(zarn::SLHost& host, uint32_t slot) {
  uint8_t bytes[8] = {};
  host.GetInterfaceId(slot, bytes);
  uint64_t id = 0;
  std::memcpy(&id, bytes, sizeof id);
  return id;
}

bool Blink(const SmpteDisplay& display, int fps100) {
  return display.FieldAt(SmpteDisplay::kFrames).value * 300 < fps100;
}

}  // namespace

uint32_t TickCount() { return GetTickCount() / 100 * 6; }

SMPTEConsole::SMPTEConsole(ConsoleClient* client) : Control(nullptr), ConsolePrefs(client), fClient(client) {
  fLastIdle = TickCount();
  DeliverToDerived(true);
}

SMPTEConsole::~SMPTEConsole() {
  DeliverToDerived(false);
  fReady = false;
  Write();
}

void SMPTEConsole::Init() {
  SetLocationFromBitmap(MakePoint(0, 0), kBackgroundWithLevel);
  fSource.SetLocation(MakePoint(115, 117), 119);
  fAddress.SetLocation(MakePoint(115, 141), 119);
  fClock.SetLocation(MakePoint(115, 165), 119);
  fClockAddress.SetLocation(MakePoint(87, 234), 195);
  fDestination.SetLocation(MakePoint(348, 117), 119);
  fFrameRate.SetLocation(MakePoint(365, 234), 102);
  fReaderTach.SetLocation(MakePoint(11, 74));
  fClockLamp.SetLocation(MakePoint(69, 74));
  fAddressLamp.SetLocation(MakePoint(127, 74));
  fFreewheelLamp.SetLocation(MakePoint(185, 74));
  fGeneratorTach.SetLocation(MakePoint(420, 74));
  fStripe.SetLocation(MakePoint(442, 150));
  fRegenerate.SetLocation(MakePoint(442, 170));
  fThirdMode.SetLocation(MakePoint(442, 190));
  fStopFreewheel.SetLocation(MakePoint(209, 190));
  fReaderDisplay.SetLocation(MakePoint(10, 20));
  fGeneratorDisplay.SetLocation(MakePoint(244, 20));
  fLevel.SetLocation(MakePoint(260, 72));
  fThirdMode.SetVisible(false);
  fLevel.SetVisible(false);
  fReady = true;
  if (!Read() && fClient) fClient->MoveWindowTo(MakePoint(-100, -100));
  RefreshAll();
  Redraw();
}

void SMPTEConsole::Draw(GraphicContext& context) {
  context.DrawBitmap(fLevelShown ? kBackgroundWithLevel : kBackground, MakePoint(0, 0));
}

void SMPTEConsole::OnDriverNotification(uint32_t code, uint32_t value) {
  SLHost::OnDriverNotification(code, value);
  if (fReady && (code == 1 || (code >= 4 && code <= 7))) fRefreshRequested = true;
}

void SMPTEConsole::OnTimecode(const uint8_t* record) {
  if (!fReady) return;
  const uint32_t state = GetExternalClockRate();
  if (state == 1 || state == 3) std::memcpy(&fSamplePosition, record, sizeof fSamplePosition);
}

void SMPTEConsole::Idle() {
  if (!fReady) return;
  const uint32_t now = TickCount();
  const bool refresh = fRefreshRequested.load();
  if (!refresh && now - fLastIdle < 6) return;
  ++fIdleSteps;
  PollInterfaceConnections();
  uint8_t record[32];
  if (TakeTick(record)) OnTimecode(record);
  UpdateDisplays();
  const uint32_t state = GetExternalClockRate();
  const bool running = IsSMPTEReaderLocked();
  const int r = Fps100(GetSMPTEFrameFormat());
  const bool address = state == 1 || state == 3;
  fReaderTach.SetOn(address && Blink(fReaderDisplay, r));
  fClockLamp.SetOn(address || state == 4 || state == 5);
  fAddressLamp.SetOn(address);
  fFreewheelLamp.SetOn(state == 3 || state == 4);
  fGeneratorTach.SetOn(running && Blink(fGeneratorDisplay, r));
  if (refresh) RefreshAll();
  fLastIdle = now;
}

void SMPTEConsole::UpdateDisplays() {
  const uint64_t a = static_cast<uint64_t>(Fps100(GetSMPTEFrameRate()));
  const int b = Fps100(GetSMPTEFrameFormat());
  const uint64_t rate = GetSampleRate();
  const uint64_t frames = rate ? fSamplePosition * a / (rate * 100) : 0;
  fReaderDisplay.SetTime(static_cast<uint32_t>(frames), b);
  if (GetSMPTEGenerationMode() == 1) fGeneratorDisplay.SetTime(static_cast<uint32_t>(frames), b);
  else if (IsSMPTEReaderLocked()) fGeneratorDisplay.SetTime(GetSMPTEReaderTime(), b);
}

void SMPTEConsole::RefreshAll() {
  fRefreshRequested = false;
  // Frame format.
  const uint32_t rate = GetSMPTEFrameRate();
  const uint32_t format = GetSMPTEFrameFormat();
  const bool drop = rate == 2 && format == 2;
  fReaderDisplay.SetDropFrame(drop);
  fGeneratorDisplay.SetDropFrame(drop);
  if (format == 1) fFrameRateIndex = 1;
  else if (format == 2) fFrameRateIndex = 2;
  else if (format == 3) fFrameRateIndex = rate == 2 ? 3 : 4;
  else fFrameRateIndex = 0;
  fFrameRate.SetText(kFrameRates[fFrameRateIndex].text);
  RefreshAddressLabel();
  RefreshClockLabel();
  RefreshSourceLabel();
  // Destination and level.
  const uint32_t destination = GetSMPTEDestination();
  std::u16string label = u"None";
  bool takesLevel = false;
  if (destination) {
    char name[kNameChars] = {};
    uint32_t flag = 0;
    GetSMPTEDestName(destination, name, &flag);
    label = Wide(name);
    takesLevel = flag != 0;
  }
  if (takesLevel) {
    const int k = static_cast<int>(std::sqrt(static_cast<double>(GetSMPTEOutputLevel())));
    if (k != fLevel.Value()) {
      fLevel.SetValue(k);
      fLevel.Redraw();
    }
  }
  if (takesLevel != fLevelShown) {
    fLevel.SetVisible(takesLevel);
    fLevelShown = takesLevel;
    Redraw();
  }
  fDestination.SetText(label.c_str());
  BuildClockList();
  // Buttons.
  const uint32_t mode = GetSMPTEGenerationMode();
  const bool running = IsSMPTEReaderLocked();
  fStripe.SetOn(mode == 0 && running);
  fRegenerate.SetOn(mode == 1);
  fThirdMode.SetOn(mode == 2);
  fGeneratorDisplay.SetEditable(!fStripe.IsOn() && !fRegenerate.IsOn() && !fThirdMode.IsOn());
}

void SMPTEConsole::RefreshSourceLabel() {
  const uint32_t source = GetSMPTESource();
  if (source == 0) {
    fSource.SetText(u"None");
    return;
  }
  char name[kNameChars] = {};
  GetSMPTESourceName(source, name);
  fSource.SetText(Wide(name).c_str());
}

void SMPTEConsole::RefreshAddressLabel() {
  const uint32_t ms = GetSMPTEFreewheelAddress();
  for (int i = 0; i < 9; ++i)
    if (kAddressDurations[i].ms == ms) {
      fAddressIndex = i;
      fAddress.SetText(kAddressDurations[i].text);
      return;
    }
}

void SMPTEConsole::RefreshClockLabel() {
  const uint32_t ms = GetSMPTEFreewheelClock();
  for (int i = 0; i < 10; ++i)
    if (kClockDurations[i].ms == ms) {
      fClockIndex = i;
      fClock.SetText(kClockDurations[i].text);
      return;
    }
}

void SMPTEConsole::AddClockEntry(const char* device, const char* clock, const char* reference, uint32_t code) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: %s / %s", device, clock, reference);
  fClockList.push_back({text, code});
}

void SMPTEConsole::BuildClockList() {
  fClockList.clear();
  char model[kNameChars] = {};
  GetCardModelName(model);
  struct CardEntry {
    uint32_t code;
    const char* clock;
    const char* reference;
  };
  static constexpr CardEntry kCardEntries[3] = {
      {0, kClockNames[0], "Internal"}, {2, kClockNames[1], "ADAT"}, {3, kClockNames[2], "SMPTE"}};
  for (const CardEntry& entry : kCardEntries)
    if (IsClockSourceAvailable(entry.code)) AddClockEntry(model, entry.clock, entry.reference, entry.code);
  const uint32_t slots = GetInterfaceCount();
  for (uint32_t slot = 0; slot < slots; ++slot) {
    if (!IsInterfacePresent(slot)) continue;
    char slotName[kNameChars] = {};
    GetInterfaceSlotName(slot, slotName);
    if (IsClockSourceAvailable(slot + 4)) AddClockEntry(slotName, kClockNames[3], "SMPTE", slot + 4);
    const uint64_t id = IdOf(*this, slot);
    const uint32_t modelNumber = GetInterfaceModelNumber(id);
    const bool trosk = modelNumber == kTroskModel || modelNumber == kTroskmk3Model;
    char source[kNameChars] = {};
    for (uint32_t j = 0; GetInterfaceClockSourceName(id, j, source); ++j) {
      if (trosk && j >= 1 && j <= 3 && GetBankFormat(id, j - 1) != 0) continue;
      AddClockEntry(slotName, source, "Internal", (slot + 8) * 65536 + j);
    }
  }
  RefreshClockAddressLabel();
}

void SMPTEConsole::RefreshClockAddressLabel() {
  const int64_t code = CurrentClockCode();
  for (const ClockEntry& entry : fClockList)
    if (static_cast<int64_t>(entry.code) == code) {
      fClockAddress.SetText(Wide(entry.text.c_str()).c_str());
      return;
    }
}

int64_t SMPTEConsole::CurrentClockCode() {
  const uint32_t c = GetClockSource();
  if (c < 8) return c;
  const uint32_t slot = c - 8;
  if (slot >= GetInterfaceCount() || !IsInterfacePresent(slot)) return -1;
  return static_cast<int64_t>(GetInterfaceSyncBank(IdOf(*this, slot))) + static_cast<int64_t>(c) * 65536;
}

void SMPTEConsole::SelectClockEntry(size_t k) {
  if (k >= fClockList.size()) return;
  const uint32_t code = fClockList[k].code;
  const uint32_t slots = GetInterfaceCount();
  if (code > 7) {
    SetClockSource(code / 65536);
    for (uint32_t slot = 0; slot < slots; ++slot) {
      if (!IsInterfacePresent(slot)) continue;
      const uint64_t id = IdOf(*this, slot);
      if (slot == code / 65536 - 8) SetInterfaceSyncBank(id, code % 65536);
      else ClearInterfaceSyncBank(id);
    }
  } else {
    SetClockSource(code);
    for (uint32_t slot = 0; slot < slots; ++slot)
      if (IsInterfacePresent(slot)) ClearInterfaceSyncBank(IdOf(*this, slot));
  }
  SaveDriverPrefs();
}

void SMPTEConsole::ChooseFrameRate() {
  char owner[kNameChars] = {};
  if (GetSMPTEOwner(owner)) {
    owner[63] = '\0';
    const std::string text = std::string(zarn::CardConsoleString(104)) + owner + ".";
    HWND window = Host() ? Host()->GetWindow() : nullptr;
    MessageBoxW(window, Wide(text.c_str()).c_str(), u"Error", MB_OK);
    return;
  }
  for (int i = 0; i < 5; ++i) fFrameRate.AppendItem(kFrameRates[i].text, i == fFrameRateIndex);
  const int k = fFrameRate.ShowMenu();
  if (k < 0 || k >= 5) return;
  SetSMPTEOwner(true);
  // The role goes back also when the change fails, or every other program
  // would be refused it from then on.
  try {
    SetSMPTEFormat(kFrameRates[k].rate, kFrameRates[k].format);
  } catch (...) {
    try {
      SetSMPTEOwner(false);
    } catch (...) {
    }
    throw;
  }
  SetSMPTEOwner(false);
}

void SMPTEConsole::PopupClicked(PopupBtn* button) {
  if (button == &fSource || button == &fDestination) {
    const bool source = button == &fSource;
    const uint32_t current = source ? GetSMPTESource() : GetSMPTEDestination();
    std::vector<uint32_t> codes{0};
    for (uint32_t i = 0;; ++i) {
      const uint32_t code = source ? GetSMPTESourceAtIndex(i) : GetSMPTEDestAtIndex(i);
      if (code == 0) break;
      codes.push_back(code);
    }
    bool marked = false;
    for (size_t i = 1; i < codes.size(); ++i) marked |= codes[i] == current;
    button->AppendItem(u"None", !marked);
    for (size_t i = 1; i < codes.size(); ++i) {
      char name[kNameChars] = {};
      uint32_t flag = 0;
      if (source) GetSMPTESourceName(codes[i], name);
      else GetSMPTEDestName(codes[i], name, &flag);
      button->AppendItem(Wide(name).c_str(), codes[i] == current);
    }
    const int choice = button->ShowMenu();
    if (choice < 0 || static_cast<size_t>(choice) >= codes.size()) return;
    if (source) {
      SetSMPTESource(codes[static_cast<size_t>(choice)]);
      RefreshSourceLabel();
    } else {
      SetSMPTEDestination(codes[static_cast<size_t>(choice)]);
    }
  } else if (button == &fAddress) {
    for (int i = 0; i < 9; ++i) fAddress.AppendItem(kAddressDurations[i].text, i == fAddressIndex);
    const int choice = fAddress.ShowMenu();
    if (choice < 0 || choice >= 9) return;
    fAddressIndex = choice;
    const uint32_t a = kAddressDurations[choice].ms;
    while (fClockIndex < 9 && kClockDurations[fClockIndex].ms < a) ++fClockIndex;
    SetSMPTEFreewheel(a, kClockDurations[fClockIndex].ms);
    RefreshAddressLabel();
  } else if (button == &fClock) {
    for (int i = 0; i < 10; ++i) fClock.AppendItem(kClockDurations[i].text, i == fClockIndex);
    const int choice = fClock.ShowMenu();
    if (choice < 0 || choice >= 10) return;
    fClockIndex = choice;
    const uint32_t c = kClockDurations[choice].ms;
    while (fAddressIndex > 0 && c < kAddressDurations[fAddressIndex].ms) --fAddressIndex;
    SetSMPTEFreewheel(kAddressDurations[fAddressIndex].ms, c);
  } else if (button == &fClockAddress) {
    BuildClockList();
    const int64_t current = CurrentClockCode();
    for (const ClockEntry& entry : fClockList)
      fClockAddress.AppendItem(Wide(entry.text.c_str()).c_str(), static_cast<int64_t>(entry.code) == current);
    const int choice = fClockAddress.ShowMenu();
    if (choice >= 0) SelectClockEntry(static_cast<size_t>(choice));
    RefreshClockAddressLabel();
  } else if (button == &fFrameRate) {
    ChooseFrameRate();
  }
}

void SMPTEConsole::ButtonChanged(bool on, PushBtn* button, UINT) {
  if (button == &fStripe) {
    if (on) {
      SetSMPTEGenerationMode(0);
      const uint64_t start = fGeneratorDisplay.FrameCount(Fps100(GetSMPTEFrameFormat()));
      const uint64_t samples =
          start * GetSampleRate() * 100 / static_cast<uint64_t>(Fps100(GetSMPTEFrameRate()));
      StartSMPTEGenerator(static_cast<uint32_t>(samples >> 32), static_cast<uint32_t>(samples));
    } else {
      StopSMPTEGenerator();
    }
  } else if (button == &fRegenerate) {
    SetSMPTEGenerationMode(on ? 1 : 0);
  } else if (button == &fThirdMode) {
    SetSMPTEGenerationMode(on ? 2 : 0);
  } else if (button == &fStopFreewheel && on) {
    const uint32_t a = GetSMPTEFreewheelAddress();
    const uint32_t c = GetSMPTEFreewheelClock();
    SetSMPTEFreewheel(0, 0);
    // The card must see the zero pair for one tick step.
    const uint32_t start = TickCount();
    while (TickCount() == start) Sleep(100 - GetTickCount() % 100);
    SetSMPTEFreewheel(a, c);
    fStopFreewheel.SetOn(false);
  }
}

void SMPTEConsole::KnobChanged(int value, UINT) {
  SetSMPTEOutputLevel(static_cast<uint32_t>(value * value));
}

}  // namespace smpte_console
