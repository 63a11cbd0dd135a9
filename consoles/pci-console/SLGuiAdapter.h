// What the PCI audio console's logic asks of the window system: controls
// named by their ids, rectangles in panel coordinates (the etched frame,
// control 3, that holds the per-interface rows), two preferences and the
// settings files. The console logic never touches a window itself.
#pragma once

#include <cstdint>

#include "platform/ui/ui_types.h"

// The layout lengths in pixels: each a fixed length in dialog units of the
// main dialog, converted with the dialog's font.
struct SLMetrics {
  int16_t PanelWidth;
  int16_t FormatComboTop;
  int16_t BankLabelLeft;
  int16_t BankLabelTop;
  int16_t ComboHeight;
  int16_t Gap;
  int16_t TextHeight;
  int16_t Unused;
  int16_t FirstRowTop;
  int16_t RowPitch;
  int16_t MonoExtraHeight;
  int16_t RowLabelWidth;
  int16_t CheckTopOffset;
  int16_t CheckWidth;
  int16_t CheckHeight;
  int16_t RowLabelLeft;
  int16_t RowLabelTopOffset;
  int16_t BankLabelWidth;
  int16_t HeaderLeft;
  int16_t HeaderTop;
  int16_t HeaderWidth;
  int16_t RoutingCheckShift;
  int16_t RoutingExtraHeight;
};
static_assert(sizeof(SLMetrics) == 46);

class SLGuiAdapter {
 public:
  virtual void GetMetrics(SLMetrics* metrics) = 0;
  virtual void ShowControl(int id, uint8_t show) = 0;
  virtual void DestroyControl(int id) = 0;
  virtual void DisableControl(int id) = 0;
  virtual void RedrawControl(int id) = 0;
  virtual void CreateLabel(int id, const RECT& rect, uint8_t rightAligned, const char* text) = 0;
  virtual void CreateComboBox(int id, const RECT& rect) = 0;
  virtual int AddComboItem(int id, const char* text) = 0;
  virtual void ClearComboBox(int id) = 0;
  // n is 1-based; any n outside the list leaves no selection.
  virtual void SelectComboItem(int id, int n) = 0;
  // 1-based; 0 when nothing is selected.
  virtual int GetComboSelection(int id) = 0;
  virtual HWND CreateCheckBox(int id, const RECT& rect) = 0;
  virtual void SetCheck(int id, uint8_t checked) = 0;
  virtual void MoveControlBy(int id, int dx, int dy) = 0;
  virtual void GetControlRect(int id, RECT* rect) = 0;
  virtual void SetControlRect(int id, const RECT& rect) = 0;
  virtual void GetPanelRect(RECT* rect) = 0;
  virtual void ResizePanel(int width, int height) = 0;
  virtual uint32_t ReadPref(uint32_t tag, int index, uint32_t defaultValue) = 0;
  virtual long WritePref(uint32_t tag, int index, uint32_t value) = 0;
  virtual bool SaveSettingsFile(const void* bytes, uint32_t size) = 0;
  // The file's bytes, freed by the caller with std::free, or null. A file
  // longer than `limit` bytes is not read: null, with its length in *size
  // (UINT32_MAX beyond 32 bits).
  virtual uint8_t* LoadSettingsFile(uint32_t* size, uint32_t limit) = 0;
  virtual HWND GetWindowHandle() = 0;
  virtual HINSTANCE GetInstanceHandle() = 0;

 protected:
  ~SLGuiAdapter() = default;
};
