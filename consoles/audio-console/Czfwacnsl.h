// The interface audio console as a program: one instance on the machine,
// the main dialog run modally, and the answer to a launcher broadcast with
// the registered message it named on the command line.
#pragma once

#include <cstdint>

#include "platform/mfc/afxwin.h"

namespace audioconsole {

class Czfwacnsl : public CWinApp {
 public:
  static constexpr const char16_t* kMutexName = u"YGMRDOAXHkonsGxfhzhYqwAbvpUcxh";
  // A console window of this title brought forward instead of a second one.
  static constexpr const char16_t* kRunningTitle = u"ZARN Audio Console";

  Czfwacnsl() : CWinApp(u"ZARN Audio Console") {}
  // The run-once mutex goes with the application object, at the program's
  // end.
  ~Czfwacnsl() override;

  // The whole life of the program; FALSE, so it ends when this returns.
  BOOL InitInstance() override;
  void OnHelp() override {}

  // What the run answered (or would have answered) its launcher; the
  // message and process id read from the command line.
  int32_t Answer() const { return fAnswer; }
  uint32_t Message() const { return fMessage; }
  int32_t Launcher() const { return fLauncher; }
  bool Answered() const { return fAnswered; }

 private:
  int32_t fAnswer = 0;
  uint32_t fMessage = 0;
  int32_t fLauncher = 0;
  bool fAnswered = false;
  HANDLE fMutex = nullptr;
};

}  // namespace audioconsole
