#include "surface/config/NewSurfaceDlg.h"

#include "surface/config/ConfigResources.h"

NewSurfaceDlg::NewSurfaceDlg(CWnd* parent) : CDialog(config_resources::kNewSurfaceDialog, parent) {}

void NewSurfaceDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, ConfigDlg::kMidiInList, m_types); }

BOOL NewSurfaceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  fChoice.OnInitDialog();
  m_types.ResetContent();
  for (size_t i = 0; i < fChoice.list.items.size(); ++i) {
    const std::string& name = fChoice.list.items[i];
    const int item = m_types.AddString(std::u16string(name.begin(), name.end()));
    m_types.SetItemData(item, fChoice.list.data[i]);
  }
  m_types.SetCurSel(0);
  return TRUE;
}

BOOL NewSurfaceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == ConfigDlg::kMidiInList && HIWORD(wParam) == CBN_SELCHANGE) {
    const int item = m_types.GetCurSel();
    if (item >= 0) fChoice.type = static_cast<uint32_t>(m_types.GetItemData(item));
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
