// The surface configuration program: one modal settings dialog, the program
// ending when it closes.
#pragma once

#include <string>

#include "platform/mfc/afxwin.h"

class ConfigApp : public CWinApp {
 public:
  explicit ConfigApp(std::u16string workingFolder = std::u16string());
  BOOL InitInstance() override;
  // ID_HELP goes to the framework's help, which this program does not have.
  void OnHelp() override {}

 private:
  std::u16string fWorkingFolder;
};

namespace config_program {
// The program's file name beside the plug-in module.
inline constexpr char16_t kProgramName[] = u"QuorlaMackieConfig.exe";
// Makes the program startable by the shell at `windowsPath`: each start runs
// it on the calling (user-interface) thread when its loop next turns, with
// the start's working folder.
void RegisterWithShell(const std::u16string& windowsPath);
}  // namespace config_program
