// One setting row of the console's pages: a label and a drop-down list
// driven by one option menu. A menu fills its list with the choices the
// interface driver offers for one setting of one interface, selects the
// current one, labels and shows the row, and sends a picked entry back to
// the driver. Driver errors raise FWCnslException from "devicetab".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientapi/fw/FWCnslException.h"
#include "platform/mfc/afxwin.h"

namespace audioconsole {

// Enables and shows a hidden control; disables and hides a shown one (by
// the control's own show state, whatever its page's).
void ShowControl(CWnd* control);
void HideControl(CWnd* control);

// The status record of one driver call from the console's pages: pass
// Status() to the call, then Check() raises it when the driver failed.
class PageCall {
 public:
  explicit PageCall(uint32_t line) : fRecord(kSource, line) {}
  StatusBlock* Status() { return fRecord.Status(); }
  void Check() { zarnfw::ThrowIfDriverError(fRecord); }

  static constexpr const char* kSource = "devicetab";

 private:
  zarnfw::FWCnslException fRecord;
};

class ZarnMenu {
 public:
  ZarnMenu() = default;
  virtual ~ZarnMenu() = default;
  ZarnMenu(const ZarnMenu&) = delete;
  ZarnMenu& operator=(const ZarnMenu&) = delete;

  virtual void Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
                    uint32_t controlId);
  // True when the selection change of `controlId` is this menu's and has
  // been handled.
  virtual bool Apply(uint32_t controlId);

  // Appends an entry with its driver value; the list's new entry count.
  int AddItem(const std::u16string& text, uint32_t value);
  // The value behind an entry (the position taken as 16 bits); 0 for a
  // position outside the list.
  uint32_t ValueAt(uint32_t position) const;

  uint32_t ControlId() const { return fControlId; }
  uint64_t Device() const { return fDevice; }
  const std::vector<uint32_t>& Values() const { return fValues; }

 protected:
  // The selected entry's position, or -1 when none is or it lies outside
  // the list: an apply then does nothing.
  int Selection() const;
  void SetLabel(const std::u16string& text);
  void ShowRow();

  CStatic* fLabel = nullptr;
  CComboBox* fCombo = nullptr;
  uint32_t fControlId = 0;
  uint32_t* fToken = nullptr;
  uint64_t fDevice = 0;
  std::vector<uint32_t> fValues;
};

}  // namespace audioconsole
