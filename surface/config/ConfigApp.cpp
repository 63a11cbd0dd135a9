#include "surface/config/ConfigApp.h"

#include "platform/mfc/shellapi.h"
#include "surface/config/ConfigDlgWindow.h"
#include "surface/config/ConfigResources.h"

ConfigApp::ConfigApp(std::u16string workingFolder)
    : CWinApp(u"QuorlaMackieConfig"), fWorkingFolder(std::move(workingFolder)) {}

BOOL ConfigApp::InitInstance() {
  config_resources::Register();
  ConfigDlgWindow dialog;
  dialog.SetWorkingFolder(fWorkingFolder);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // The program ends with its dialog.
  return FALSE;
}

namespace config_program {

void RegisterWithShell(const std::u16string& windowsPath) {
  platform::mfc::RegisterProgram(
      windowsPath,
      [](const platform::mfc::ShellStart& start) {
        ConfigApp app(start.directory);
        AfxWinMain(app);
      },
      platform::mfc::ProgramThread::kRegisteringThread);
}

}  // namespace config_program
