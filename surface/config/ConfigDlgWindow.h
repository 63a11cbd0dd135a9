// Dialog 102, the surface configuration program's window: the controls of
// the surface list, the port lists, the group and position edits (integers
// 0 to 999 by data exchange) and the buttons, bound to the dialog's
// behaviour (ConfigDlg), with the 5-second port refresh.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mfc/afxwin.h"
#include "surface/config/ConfigDlg.h"

class ConfigDlgWindow : public CDialog {
 public:
  explicit ConfigDlgWindow(CWnd* parent = nullptr);
  const ConfigDlg& Behaviour() const { return fBehaviour; }
  // The folder the help file is opened in (the program's working folder).
  void SetWorkingFolder(std::u16string folder) { fWorkingFolder = std::move(folder); }

  static constexpr UINT_PTR kPortTimer = 1;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnTimer(UINT_PTR id) override;
  HICON OnQueryDragIcon() override { return m_hIcon; }

 private:
  // The behaviour's lists and values into the controls.
  void ShowControls();
  void OnHelp();
  std::string EditText(int id) const;

  CButton m_remove;
  CComboBox m_surfaces, m_midiOuts, m_midiIns;
  UINT m_group = 0, m_position = 0;
  HICON m_hIcon;
  ConfigDlg fBehaviour;
  std::u16string fWorkingFolder;
  // Set while the controls are written, so their change notices are not
  // taken for the user's.
  bool fShowing = false;
};
