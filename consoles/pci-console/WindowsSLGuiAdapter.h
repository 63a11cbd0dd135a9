// The console logic's window work done with plain Win32 calls on the main
// dialog (template 76), with narrow strings throughout.
#pragma once

#include "consoles/pci-console/SLConsole.h"
#include "consoles/pci-console/SLGuiAdapter.h"
#include "platform/win32/types.h"

class WindowsSLGuiAdapter final : public SLGuiAdapter {
 public:
  explicit WindowsSLGuiAdapter(HINSTANCE instance);
  ~WindowsSLGuiAdapter();

  // The main dialog, from its WM_INITDIALOG on.
  // The main dialog; its "Interrupts On" box is kept hidden.
  void SetWindow(HWND window);
  // The console logic this adapter holds; it lives as long as the adapter.
  SLConsole& Console() { return fConsole; }

  void GetMetrics(SLMetrics* metrics) override;
  void ShowControl(int id, uint8_t show) override;
  void DestroyControl(int id) override;
  void DisableControl(int id) override;
  void RedrawControl(int id) override;
  void CreateLabel(int id, const RECT& rect, uint8_t rightAligned, const char* text) override;
  void CreateComboBox(int id, const RECT& rect) override;
  int AddComboItem(int id, const char* text) override;
  void ClearComboBox(int id) override;
  void SelectComboItem(int id, int n) override;
  int GetComboSelection(int id) override;
  HWND CreateCheckBox(int id, const RECT& rect) override;
  void SetCheck(int id, uint8_t checked) override;
  void MoveControlBy(int id, int dx, int dy) override;
  void GetControlRect(int id, RECT* rect) override;
  void SetControlRect(int id, const RECT& rect) override;
  void GetPanelRect(RECT* rect) override;
  void ResizePanel(int width, int height) override;
  uint32_t ReadPref(uint32_t tag, int index, uint32_t defaultValue) override;
  long WritePref(uint32_t tag, int index, uint32_t value) override;
  bool SaveSettingsFile(const void* bytes, uint32_t size) override;
  uint8_t* LoadSettingsFile(uint32_t* size, uint32_t limit) override;
  HWND GetWindowHandle() override { return fWindow; }
  HINSTANCE GetInstanceHandle() override { return fInstance; }

 private:
  HWND Control(int id) const;
  // A panel rectangle in the dialog's client coordinates.
  RECT ToDialog(const RECT& panelRect) const;

  HINSTANCE fInstance;
  HWND fWindow = nullptr;
  SLConsole fConsole{this};
};
