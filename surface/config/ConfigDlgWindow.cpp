#include "surface/config/ConfigDlgWindow.h"

#include "platform/mfc/shellapi.h"
#include "surface/config/ConfigResources.h"
#include "surface/config/NewSurfaceDlg.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A working folder as the program would read it: at most 255 characters.
constexpr size_t kFolderCapacity = 255;

}  // namespace

ConfigDlgWindow::ConfigDlgWindow(CWnd* parent)
    : CDialog(config_resources::kSettingsDialog, parent),
      m_hIcon(LoadIconW(nullptr, MAKEINTRESOURCEW(config_resources::kProgramIcon))) {}

void ConfigDlgWindow::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, ConfigDlg::kRemove, m_remove);
  DDX_Control(dx, ConfigDlg::kSurfaceList, m_surfaces);
  DDX_Control(dx, ConfigDlg::kMidiOutList, m_midiOuts);
  DDX_Control(dx, ConfigDlg::kMidiInList, m_midiIns);
  DDX_Text(dx, ConfigDlg::kGroupEdit, m_group);
  DDV_MinMaxUInt(dx, m_group, 0, 999);
  DDX_Text(dx, ConfigDlg::kPositionEdit, m_position);
  DDV_MinMaxUInt(dx, m_position, 0, 999);
}

BOOL ConfigDlgWindow::OnInitDialog() {
  fShowing = true;
  CDialog::OnInitDialog();
  fShowing = false;
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  fBehaviour.BindWindow(
      [this](uint32_t* group, uint32_t* position) {
        // A refused edit leaves both values as they were (the exchange
        // takes a number before it checks its range).
        const UINT group0 = m_group, position0 = m_position;
        if (!UpdateData(TRUE)) {
          m_group = group0;
          m_position = position0;
          return false;
        }
        *group = m_group;
        *position = m_position;
        return true;
      },
      [this] { ShowControls(); });
  fBehaviour.OnInitDialog();
  SetTimer(kPortTimer, ConfigDlg::kTimerMs);
  return TRUE;
}

void ConfigDlgWindow::ShowControls() {
  fShowing = true;
  const struct {
    CComboBox* control;
    const ConfigDlg::ComboList* list;
  } lists[] = {{&m_surfaces, &fBehaviour.Surfaces()},
               {&m_midiIns, &fBehaviour.MidiIns()},
               {&m_midiOuts, &fBehaviour.MidiOuts()}};
  for (const auto& l : lists) {
    l.control->ResetContent();
    for (size_t i = 0; i < l.list->items.size(); ++i)
      l.control->SetItemData(l.control->AddString(Wide(l.list->items[i])), l.list->data[i]);
    l.control->SetCurSel(l.list->selection);
  }
  m_group = fBehaviour.GroupValue();
  m_position = fBehaviour.PositionValue();
  UpdateData(FALSE);
  fShowing = false;
}

std::string ConfigDlgWindow::EditText(int id) const {
  char16_t buffer[64] = {};
  GetDlgItemTextW(m_hWnd, id, reinterpret_cast<LPWSTR>(buffer), 64);
  std::string text;
  for (const char16_t* c = buffer; *c; ++c) text += static_cast<char>(*c < 0x80 ? *c : '?');
  return text;
}

BOOL ConfigDlgWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  if (fShowing) return TRUE;
  if (code == CBN_SELCHANGE) {
    switch (id) {
      case ConfigDlg::kSurfaceList: fBehaviour.OnSurfaceSelected(m_surfaces.GetCurSel()); return TRUE;
      case ConfigDlg::kMidiInList: fBehaviour.OnMidiInSelected(m_midiIns.GetCurSel()); return TRUE;
      case ConfigDlg::kMidiOutList: fBehaviour.OnMidiOutSelected(m_midiOuts.GetCurSel()); return TRUE;
      default: return FALSE;
    }
  }
  if (code == EN_CHANGE) {
    if (id == ConfigDlg::kGroupEdit) fBehaviour.OnGroupChanged(EditText(id));
    else if (id == ConfigDlg::kPositionEdit) fBehaviour.OnPositionChanged(EditText(id));
    return TRUE;
  }
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case ConfigDlg::kCreate: {
      NewSurfaceDlg choose(this);
      if (choose.DoModal() == IDOK) fBehaviour.OnCreate(choose.Type());
      return TRUE;
    }
    case ConfigDlg::kRemove:
      fBehaviour.OnRemove();
      return TRUE;
    case ConfigDlg::kHelp:
      OnHelp();
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

void ConfigDlgWindow::OnOK() {
  fBehaviour.OnOK();
  EndDialog(IDOK);
}

void ConfigDlgWindow::OnTimer(UINT_PTR id) {
  if (id == kPortTimer) fBehaviour.OnTimer();
}

void ConfigDlgWindow::OnHelp() {
  const std::u16string folder = fWorkingFolder.substr(0, kFolderCapacity);
  ShellExecuteW(m_hWnd, u"open", u"QuorlaMackieSurfaceHelp.htm", nullptr, folder.c_str(), SW_SHOWNORMAL);
}
