#include "plugins/premiere/DeviceControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <atomic>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/DeviceRecords.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/timers.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"
#include "plugins/premiere/ExportToTapeWnd.h"
#include "plugins/premiere/TransmitterSetupWnd.h"
#include "video/lib/VideoConfig.h"

namespace zarn {

using namespace premiere_host;

namespace {

constexpr int32_t kUnsupported = 99;
constexpr int32_t kNotAvailable = -100;
constexpr double kNormalPoll = 0.12;
constexpr double kCuePoll = 0.005;
// The machine time between two looks at a cueing deck: the deck's own
// polls come every 5 ms while it cues.
constexpr DWORD kCueLookMs = 5;
// Without the host's abort check a locate gives up when the deck's
// position has not moved for this long: the deck cannot reach its target.
constexpr ULONGLONG kLocateStallMs = 5000;

bool Near(double rate, double target) { return std::fabs(rate - target) < 0.02; }

uint64_t MaskOfKind(int32_t kind) {
  if (kind == 1) return 0x1000100000ULL;
  if (kind == 2) return 6;
  return 0;
}

const char16_t* const kExportSettings = u"ExportToTapeSettings";
std::atomic<DeviceControl*> gCurrentExport{nullptr};
// The object whose window the 1/60 s timer refreshes.
std::atomic<DeviceControl*> gTimerOwner{nullptr};
std::atomic<bool> gErrorBoxShowing{false};

double NowSeconds() { return static_cast<double>(GetTickCount64()) / 1000.0; }

void CALLBACK RefreshTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (DeviceControl* control = gTimerOwner.load()) control->RefreshTimecode();
}

bool HasTag(const DeviceRecord* record) {
  if (!record || !record->fPrivateHandle || !*record->fPrivateHandle) return false;
  uint32_t words[2];
  std::memcpy(words, *record->fPrivateHandle, sizeof(words));
  return words[0] == DeviceControl::kTagLow && words[1] == DeviceControl::kTagHigh;
}

}  // namespace

DeviceControl::DeviceControl(uint64_t deviceMask) : fDeviceMask(deviceMask) {}

DeviceControl::~DeviceControl() {
  CloseExportWindow();
  fDeck.reset();
}

DeviceControl* DeviceControl::CurrentExport() { return gCurrentExport.load(); }

void DeviceControl::CloseExportWindow() {
  if (fTimer) {
    KillTimer(nullptr, fTimer);
    fTimer = 0;
  }
  DeviceControl* owner = this;
  gTimerOwner.compare_exchange_strong(owner, nullptr);
  fExportWindow.reset();
}

void DeviceControl::RefreshTimecode() {
  if (fExportWindow && fDeck) fExportWindow->SetCurrentFrame(fDeck->GetCurrentFrame());
}

void DeviceControl::SetStatus(const UString& text) {
  if (fExportWindow) fExportWindow->SetStatusText(text);
}

DeviceControl* DeviceControl::ForKind(int32_t kind) {
  if (kind == 1) {
    static DeviceControl fireWire(MaskOfKind(1));
    return &fireWire;
  }
  if (kind == 2) {
    static DeviceControl pci(MaskOfKind(2));
    return &pci;
  }
  return nullptr;
}

int32_t DeviceControl::Dispatch(int16_t selector, DeviceRecord* record) {
  switch (selector) {
    case kOpen:
      return Open(record);
    case 1:
      return 0;
    case kExecute:
      return record ? Execute(*record) : kNotAvailable;
    case kClose:
      return Close(record);
    case kReopen:
      return Reopen(record);
    case kReleaseDeck:
      fDeck.reset();
      return 0;
    case 6:
      return 12;
    default:
      return kUnsupported;
  }
}

int32_t DeviceControl::Open(DeviceRecord* record) {
  if (!record || !record->fSuites || !record->fSuites->fMemory) return -1;
  BlockHandle handle = FunctionAt<NewHandleFunction>(*record->fSuites->fMemory, kMemoryNewHandle)(8);
  if (!handle || !*handle) return -1;
  const uint32_t words[2] = {kTagLow, kTagHigh};
  std::memcpy(*handle, words, sizeof(words));
  record->fPrivateHandle = handle;
  return Reopen(record);
}

int32_t DeviceControl::Reopen(DeviceRecord* record) {
  if (!HasTag(record)) return kUnsupported;
  fDeck = std::make_unique<Sony9PinMaster>(fDeviceMask);
  if (fDeck->Open())
    Status(*record);
  else
    fDeck.reset();
  return 0;
}

int32_t DeviceControl::Close(DeviceRecord* record) {
  if (record && record->fPrivateHandle && record->fSuites && record->fSuites->fMemory) {
    FunctionAt<DisposeHandleFunction>(*record->fSuites->fMemory, kMemoryDisposeHandle)(record->fPrivateHandle);
    record->fPrivateHandle = nullptr;
  }
  fDeck.reset();
  return 0;
}

int32_t DeviceControl::Execute(DeviceRecord& record) {
  // A cue or a shuttle polled the deck fast; once it has ended, the deck
  // goes back to its normal polling.
  if (fDeck && fDeck->GetTransportState() == Sony9PinMaster::kIdle &&
      (fLastMode == 8 || fLastMode == 9 || fLastMode == 10)) {
    fDeck->SetPollInterval(kNormalPoll);
    fLastMode = 4;
  }
  switch (record.fCommand) {
    case kGetFeatures:
      record.fFeatures = !fDeck ? 0x800000u : fDeck->IsDeckAvailable() ? 0x11FFD68u : 0x1548u;
      return 0;
    case kStatus:
      return Status(record);
    case kNewMode:
      return NewMode(record);
    case kGoto:
      return Goto(record);
    case kLocate:
      return Locate(record);
    case kShuttle:
      return Shuttle(record);
    case kEject:
      if (fDeck) fDeck->Eject();
      return 0;
    case kPrint2Tape:
      return Print2Tape(record);
    case kGetDeviceName:
      CopyName(record.fNameBuffer);
      return 0;
    case kCommand13:
      return 0;
    case kGetDeviceDisplayName:
      CopyName(record.fDisplayNameBuffer);
      return 0;
    default:
      return kNotAvailable;
  }
}

int32_t DeviceControl::Status(DeviceRecord& record) {
  if (!fDeck) {
    record.fDropFrame = 0;
    record.fRateClass = 30;
    record.fTimecode = -1;
    record.fTimeBaseRate = 30000;
    record.fTimeBaseScale = 1001;
    return 1;
  }
  const double rate = fDeck->GetFrameRate();
  record.fTimeBaseRate = static_cast<int32_t>(std::ceil(rate)) * 1000;
  record.fTimeBaseScale = Near(rate, 23.976) || Near(rate, 29.97) || Near(rate, 59.94) ? 1001 : 1000;
  record.fTimecode = static_cast<int32_t>(fDeck->GetCurrentFrame());
  record.fDropFrame = fDeck->IsDropFrame() ? 1 : 0;
  if (rate < 25 && !Near(rate, 25))
    record.fRateClass = 24;
  else if (rate < 29.97 && !Near(rate, 29.97))
    record.fRateClass = 25;
  else
    record.fRateClass = 30;
  if (fDeck->IsTapeOut()) {
    record.fMode = 14;
    return 9;
  }
  if (fDeck->IsLocal()) {
    record.fMode = 15;
    return 0;
  }
  record.fMode = static_cast<int16_t>(fLastMode);
  return 0;
}

int32_t DeviceControl::NewMode(DeviceRecord& record) {
  if (!fDeck) return 1;
  switch (record.fMode) {
    case 0:
      if (fLastMode != 8) fDeck->Still();
      break;
    case 1:
      fDeck->Play();
      break;
    case 2:
      fDeck->SlowForward();
      break;
    case 4:
      fDeck->Still();
      break;
    case 5:
    case 17:
      fDeck->FastForward();
      break;
    case 6:
    case 18:
      fDeck->Rewind();
      break;
    case 9:
      fDeck->StepForward();
      break;
    case 10:
      fDeck->StepBackward();
      break;
    case 11:
      fDeck->ReversePlay();
      break;
    case 12:
      fDeck->SlowReverse();
      break;
    default:
      break;
  }
  fLastMode = record.fMode;
  return 0;
}

int32_t DeviceControl::Goto(DeviceRecord& record) {
  if (!fDeck) return 0;
  if (!fDeck->IsDeckAvailable()) return kNotAvailable;
  fLastMode = 8;
  fDeck->SetPollInterval(kCuePoll);
  fDeck->Goto(static_cast<uint32_t>(record.fTimecode));
  return 0;
}

bool DeviceControl::AbortOrReport(DeviceRecord& record) {
  if (record.fAbortProc && record.fAbortProc() != 0) {
    record.fMode = 0;
    fDeck->Stop();
    return true;
  }
  if (record.fPositionProc)
    record.fPositionProc(static_cast<int32_t>(fDeck->GetCurrentFrame()), record.fPositionData);
  Sleep(kCueLookMs);
  return false;
}

int32_t DeviceControl::Locate(DeviceRecord& record) {
  if (!fDeck) return 0;
  if (!fDeck->IsDeckAvailable()) return kNotAvailable;
  fLastMode = 8;
  if (fDeck->IsDoubleRate()) record.fPreroll = static_cast<int16_t>(record.fPreroll / 2);
  fDeck->SetPollInterval(kCuePoll);
  const int32_t target = record.fTimecode;
  fDeck->Goto(record.fPreroll < target ? static_cast<uint32_t>(target - record.fPreroll) : 0);
  // A host that gives no abort check cannot end a locate the deck never
  // completes: then the deck's standing still ends it.
  uint32_t lastFrame = fDeck->GetCurrentFrame();
  ULONGLONG movedAt = GetTickCount64();
  const auto stalled = [&] {
    if (record.fAbortProc) return false;
    const uint32_t frame = fDeck->GetCurrentFrame();
    if (frame != lastFrame) {
      lastFrame = frame;
      movedAt = GetTickCount64();
      return false;
    }
    return GetTickCount64() - movedAt >= kLocateStallMs;
  };
  const auto giveUp = [&] {
    record.fMode = 0;
    fDeck->Stop();
    fDeck->SetPollInterval(kNormalPoll);
    return kNotAvailable;
  };
  while (fDeck->GetTransportState() == Sony9PinMaster::kCueing) {
    if (AbortOrReport(record)) return 5;
    if (stalled()) return giveUp();
  }
  fLastMode = 1;
  fDeck->Play();
  movedAt = GetTickCount64();
  while (fDeck->GetCurrentFrame() < static_cast<uint32_t>(target)) {
    if (AbortOrReport(record)) return 5;
    if (stalled()) return giveUp();
  }
  fDeck->SetPollInterval(kNormalPoll);
  record.fMode = 1;
  return 0;
}

int32_t DeviceControl::Shuttle(DeviceRecord& record) {
  if (!fDeck) return 0;
  const int32_t value = record.fMode;
  if (value == 0) {
    fLastMode = 4;
    fDeck->Still();
    return 0;
  }
  fLastMode = 8;
  const double base = fDeck->SpeedToShuttleByte(2.0);
  const auto speed = static_cast<uint8_t>(std::floor(std::fabs(base / 100.0 * value)));
  fDeck->ShuttleAtSpeed(value >= 0, speed);
  return 0;
}

// ---- export to tape ----

int32_t DeviceControl::Print2Tape(DeviceRecord& record) {
  for (;;) {
    const int32_t preroll = record.fPreroll;
    const int32_t duration = record.fExportDuration;
    if (!fDeck) return 5;
    if (!fDeck->IsDeckAvailable()) return kNotAvailable;
    int32_t savedMode = 0;
    {
      Orvanta::Preference settings{UString(kExportSettings)};
      settings.GetSInt32(UString(u"ExportMode"), savedMode);
    }
    fLastMode = 0;
    if (!fExportWindow) {
      HWND main = nullptr;
      if (record.fSuites && record.fSuites->fWindow)
        main = static_cast<HWND>(FunctionAt<MainWindowFunction>(*record.fSuites->fWindow, kWindowMainWindow)());
      fStatusHoldUntil = 0;
      fUIThreadId = GetCurrentThreadId();
      EnsureModuleApplication();
      fExportWindow = Orvanta::ExportToTapeWnd::Create(UString(u"Export to Tape"), fDeck->GetFrameRate(),
                                                        fDeck->IsDropFrame(), fDeck->GetConfig(), main);
      fExportWindow->SetInPoint(fDeck->GetCurrentFrame());
      fExportWindow->SetExportMode(savedMode);
      gTimerOwner = this;
      fTimer = SetTimer(nullptr, 0, 1000 / 60, &RefreshTimer);
    }
    if (fDeck->GetExportStatus() != Sony9PinMaster::kExportNone) fDeck->EndExport();
    fExportWindow->SetState(Orvanta::ExportToTapeWnd::kWaiting);
    int state = Orvanta::ExportToTapeWnd::kWaiting;
    for (;;) {
      MSG message;
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got != 0 && got != -1 && fExportWindow->GetView()) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      state = fExportWindow->GetView() ? fExportWindow->GetState() : Orvanta::ExportToTapeWnd::kCancelled;
      if (state != Orvanta::ExportToTapeWnd::kWaiting) break;
      RefreshTimecode();
      const UString status = fDeck->GetStatusText();
      if (!status.empty())
        SetStatus(status);
      else if (NowSeconds() > fStatusHoldUntil)
        SetStatus(UString());
    }
    if (state == Orvanta::ExportToTapeWnd::kCancelled) {
      CloseExportWindow();
      return 5;
    }
    SetStatus(UString(u"Locating tape in point..."));
    const uint32_t in = fExportWindow->GetInPoint();
    const int32_t mode = fExportWindow->GetExportMode();
    {
      Orvanta::Preference settings{UString(kExportSettings)};
      settings.SetSInt32(UString(u"ExportMode"), mode);
      settings.SetSInt32(UString(u"ExportStartTC"), static_cast<int32_t>(in));
    }
    const UString error = fDeck->StartExportToTape(static_cast<uint32_t>(mode), static_cast<uint32_t>(preroll), in,
                                                   static_cast<uint32_t>(duration), this);
    if (fExportWindow->GetState() == Orvanta::ExportToTapeWnd::kCancelled) {
      Cancel();
      continue;
    }
    if (!error.empty()) {
      fDeck->EndExport();
      // One box at a time: a retry that fails again while the first is up
      // opens no second one.
      if (!gErrorBoxShowing.exchange(true)) {
        const UString text = Orvanta::GetLocalizedString("Export aborted due to error: ") +
                             Orvanta::GetLocalizedString(error.ToUTF8().c_str());
        MessageBoxW(nullptr, text.c_str(), Orvanta::GetLocalizedString("Device Control Error").c_str(),
                    MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
        gErrorBoxShowing = false;
      }
      // The box's message loop may have run another request that closed
      // the window: the export ends with it, and no window opens again.
      if (!fExportWindow) return 5;
      continue;
    }
    SetStatus(UString(u"Pre-rolling..."));
    record.fSetupWaitProc = &DeviceControl::SetupWaitProc;
    gCurrentExport = this;
    return 0;
  }
}

void DeviceControl::Cancel() {
  fDeck->CancelExport();
  SetStatus(UString(u"Canceled"));
  fStatusHoldUntil = NowSeconds() + 2.0;
}

bool DeviceControl::ShouldCancel() {
  if (GetCurrentThreadId() == fUIThreadId) {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) && fExportWindow && fExportWindow->GetView()) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return fExportWindow && fExportWindow->GetState() == Orvanta::ExportToTapeWnd::kCancelled;
}

int32_t DeviceControl::SetupWaitProc(void*, int32_t phase) {
  DeviceControl* control = gCurrentExport.load();
  if (!control) return 1;
  Orvanta::Mutex::WithLock lock(control->fLock);
  if (!control->fDeck) return 1;
  return control->Phase(phase);
}

int32_t DeviceControl::Phase(int32_t phase) {
  const bool cancelled = !fExportWindow || fExportWindow->GetState() == Orvanta::ExportToTapeWnd::kCancelled;
  switch (phase) {
    case 1:
      if (!cancelled) {
        fLastMode = 7;
        fDeck->RunExportEdit(this);
      }
      if (!fExportWindow || fExportWindow->GetState() == Orvanta::ExportToTapeWnd::kCancelled) {
        Cancel();
        return 5;
      }
      SetStatus(UString(u"Exporting..."));
      return 0;
    case 2:
      if (cancelled && fDeck->GetExportStatus() == Sony9PinMaster::kExportRunning) {
        Cancel();
        return 5;
      }
      return 0;
    case 3: {
      const uint32_t state = fDeck->GetExportStatus();
      if (state == Sony9PinMaster::kExportTimedOut)
        SetStatus(UString(u"Device Timed Out"));
      else if (state != Sony9PinMaster::kExportCancelled)
        SetStatus(UString());
      fDeck->EndExport();
      fLastMode = 0;
      gCurrentExport = nullptr;
      return 0;
    }
    default:
      return 0;
  }
}

void DeviceControl::CopyName(char* buffer) {
  if (!buffer) return;
  std::string name = "ZARN Device";
  if (fDeck) {
    VideoConfigPtr config = fDeck->GetConfig();
    if (config.get()) name = config->GetName().ToUTF8();
  }
  // The host's buffer holds kDeviceNameBufferBytes; a longer name is cut
  // inside it, still terminated, and not inside a character.
  size_t bytes = std::min(name.size(), kDeviceNameBufferBytes - 1);
  if (bytes < name.size())
    while (bytes > 0 && (static_cast<uint8_t>(name[bytes]) & 0xC0) == 0x80) --bytes;
  std::memcpy(buffer, name.data(), bytes);
  buffer[bytes] = 0;
}

// ---- the entry ----

int32_t DeviceControlEntry(int16_t selector, BlockHandle recordHandle, int32_t kind) {
  try {
    DeviceControl* control = DeviceControl::ForKind(kind);
    if (!control) return 1;
    auto* record = recordHandle ? reinterpret_cast<DeviceRecord*>(*recordHandle) : nullptr;
    const int32_t result = control->Dispatch(selector, record);
    if (record) record->fErrorCode = static_cast<int16_t>(result);
    return result;
  } catch (...) {
    return -1;
  }
}

}  // namespace zarn
