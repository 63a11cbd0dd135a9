#include "surface/config/ConfigResources.h"

#include "platform/mfc/dialogs.h"
#include "surface/config/ConfigDlg.h"

namespace config_resources {

void Register() {
  constexpr DWORD kDialogStyle = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  constexpr DWORD kNumber = ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP;
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kSettingsDialog,
      u"ZARN Quorla Control Surface Settings",
      kDialogStyle | WS_MINIMIZEBOX,
      217,
      138,
      u"MS Sans Serif",
      8,
      {
          {-1, WC_STATICW, u"Control Surface", SS_LEFT, 7, 7, 110, 8},
          {ConfigDlg::kSurfaceList, WC_COMBOBOXW, u"", kList, 7, 16, 110, 80},
          {-1, WC_STATICW, u"MIDI input", SS_LEFT, 7, 33, 110, 8},
          {ConfigDlg::kMidiInList, WC_COMBOBOXW, u"", kList, 7, 42, 110, 80},
          {-1, WC_STATICW, u"MIDI output", SS_LEFT, 7, 59, 110, 8},
          {ConfigDlg::kMidiOutList, WC_COMBOBOXW, u"", kList, 7, 68, 110, 80},
          {-1, WC_STATICW, u"Group", SS_LEFT, 7, 87, 40, 8},
          {ConfigDlg::kGroupEdit, WC_EDITW, u"", kNumber, 7, 96, 40, 14},
          {-1, WC_STATICW, u"Group position", SS_LEFT, 60, 87, 57, 8},
          {ConfigDlg::kPositionEdit, WC_EDITW, u"", kNumber, 60, 96, 40, 14},
          {ConfigDlg::kCreate, WC_BUTTONW, u"Create New Device", BS_PUSHBUTTON | WS_TABSTOP, 124, 16, 86, 14},
          {ConfigDlg::kRemove, WC_BUTTONW, u"Remove Current Device", BS_PUSHBUTTON | WS_TABSTOP, 124, 34, 86, 14},
          {ConfigDlg::kHelp, WC_BUTTONW, u"Help...", BS_PUSHBUTTON | WS_TABSTOP, 7, 117, 50, 14},
          {ConfigDlg::kCancel, WC_BUTTONW, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 106, 117, 50, 14},
          {ConfigDlg::kOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 160, 117, 50, 14},
      }});
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kNewSurfaceDialog,
      u"Create New Control Surface",
      kDialogStyle,
      156,
      61,
      u"MS Sans Serif",
      8,
      {
          {-1, WC_STATICW, u"Select the control surface you are adding:", SS_LEFT, 7, 7, 142, 8},
          {ConfigDlg::kMidiInList, WC_COMBOBOXW, u"", kList, 7, 19, 142, 60},
          {ConfigDlg::kOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 45, 40, 50, 14},
          {ConfigDlg::kCancel, WC_BUTTONW, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 99, 40, 50, 14},
      }});
}

}  // namespace config_resources
