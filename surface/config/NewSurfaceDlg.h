// Dialog 130: the choice of the kind of surface the user adds.
#pragma once

#include <cstdint>

#include "platform/mfc/afxwin.h"
#include "surface/config/ConfigDlg.h"

class NewSurfaceDlg : public CDialog {
 public:
  explicit NewSurfaceDlg(CWnd* parent = nullptr);
  // The chosen surface type (16 until another is chosen).
  uint32_t Type() const { return fChoice.type; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CComboBox m_types;
  NewSurfaceChoice fChoice;
};
