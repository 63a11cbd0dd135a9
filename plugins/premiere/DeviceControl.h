// The device-control module: the editor's device-control selectors and
// commands on a tape deck behind a video interface, driven through the
// video library's 9-pin deck controller. One object per device kind (1
// FireWire, 2 PCI), so two decks can be controlled side by side.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/Mutex.h"
#include "video/lib/Sony9PinMaster.h"

namespace Orvanta {
class ExportToTapeWnd;
}

namespace premiere_host {
struct DeviceRecord;
}

namespace zarn {

class DeviceControl : public Sony9PinMaster::ExportToTapeClient {
 public:
  // The selectors of the entry and the commands of Execute.
  enum Selector : int16_t { kOpen = 0, kExecute = 2, kClose = 3, kReopen = 4, kReleaseDeck = 5 };
  enum Command : int16_t {
    kGetFeatures = 0,
    kStatus = 1,
    kNewMode = 2,
    kGoto = 3,
    kLocate = 4,
    kShuttle = 5,
    kEject = 8,
    kPrint2Tape = 10,
    kGetDeviceName = 12,
    kCommand13 = 13,
    kGetDeviceDisplayName = 14,
  };
  static constexpr uint32_t kTagLow = 0x31303042;   // "B001"
  static constexpr uint32_t kTagHigh = 0x5A41524E;  // "NRAZ"

  explicit DeviceControl(uint64_t deviceMask);
  ~DeviceControl() override;
  DeviceControl(const DeviceControl&) = delete;
  DeviceControl& operator=(const DeviceControl&) = delete;

  // The object of a device kind (1 or 2), made on first use; null for any
  // other kind.
  static DeviceControl* ForKind(int32_t kind);

  int32_t Dispatch(int16_t selector, premiere_host::DeviceRecord* record);

  // The deck controller's abort check while it waits: on the window's
  // thread one waiting message is handled, so that Cancel keeps working.
  bool ShouldCancel() override;

  // The export-progress callback the host calls with phases 1 (the
  // transfer starts), 2 (it runs) and 3 (it ended).
  static int32_t SetupWaitProc(void* unused, int32_t phase);
  // The object whose export is current, null when none.
  static DeviceControl* CurrentExport();

  Sony9PinMaster* GetDeck() const { return fDeck.get(); }
  int32_t GetLastMode() const { return fLastMode; }
  Orvanta::ExportToTapeWnd* GetExportWindow() const { return fExportWindow.get(); }
  // Shows the deck's position in the window when it changed.
  void RefreshTimecode();

 private:
  int32_t Open(premiere_host::DeviceRecord* record);
  int32_t Reopen(premiere_host::DeviceRecord* record);
  int32_t Close(premiere_host::DeviceRecord* record);
  int32_t Execute(premiere_host::DeviceRecord& record);
  int32_t Status(premiere_host::DeviceRecord& record);
  int32_t NewMode(premiere_host::DeviceRecord& record);
  int32_t Goto(premiere_host::DeviceRecord& record);
  int32_t Locate(premiere_host::DeviceRecord& record);
  int32_t Shuttle(premiere_host::DeviceRecord& record);
  int32_t Print2Tape(premiere_host::DeviceRecord& record);
  int32_t Phase(int32_t phase);
  void Cancel();
  void SetStatus(const UString& text);
  void CloseExportWindow();
  void CopyName(char* buffer);
  // True when the host asks to abort; the position is reported otherwise.
  bool AbortOrReport(premiere_host::DeviceRecord& record);

  uint64_t fDeviceMask;
  std::unique_ptr<Sony9PinMaster> fDeck;
  std::unique_ptr<Orvanta::ExportToTapeWnd> fExportWindow;
  Orvanta::Mutex fLock;
  int32_t fLastMode = 0;
  uint32_t fUIThreadId = 0;
  // Until this machine time an empty deck status does not clear the
  // status line ("Canceled" stays for 2 s).
  double fStatusHoldUntil = 0;
  uintptr_t fTimer = 0;
};

}  // namespace zarn

namespace zarn {
// The module's device-control entry, as `CommonDeviceEntry` is called.
int32_t DeviceControlEntry(int16_t selector, char** record, int32_t kind);
}  // namespace zarn
