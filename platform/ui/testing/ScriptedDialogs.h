// Test support: message boxes and file dialogs answered from a script, with
// every box and dialog recorded. Each scope installs its handler and takes
// it away again when it ends.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/commdlg.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window_system.h"

namespace platform::ui::testing {

class ScriptedMessageBoxes {
 public:
  struct Shown {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    UINT style;
  };

  ScriptedMessageBoxes() {
    SetMessageBoxHandler([this](HWND owner, const char16_t* text, const char16_t* caption, UINT style) {
      fShown.push_back(Shown{owner, text, caption, style});
      if (fAnswers.empty()) return IDOK;
      int answer = fAnswers.front();
      fAnswers.pop_front();
      return answer;
    });
  }
  ~ScriptedMessageBoxes() { SetMessageBoxHandler(nullptr); }
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  // The next boxes are answered with these buttons in turn, then with IDOK.
  void Answer(int button) { fAnswers.push_back(button); }
  const std::vector<Shown>& Boxes() const { return fShown; }

 private:
  std::deque<int> fAnswers;
  std::vector<Shown> fShown;
};

class ScriptedFileDialogs {
 public:
  ScriptedFileDialogs() {
    SetFileDialogHandler([this](const FileDialogRequest& request) {
      fRequests.push_back(request);
      if (fAnswers.empty()) return FileDialogAnswer{};
      FileDialogAnswer answer = fAnswers.front();
      fAnswers.pop_front();
      return answer;
    });
  }
  ~ScriptedFileDialogs() { SetFileDialogHandler(nullptr); }
  ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
  ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

  // The next dialog chooses this Windows path and filter entry; dialogs
  // without a scripted answer are cancelled.
  void Choose(std::u16string path, DWORD filterIndex = 1) {
    fAnswers.push_back(FileDialogAnswer{std::move(path), filterIndex});
  }
  void Cancel() { fAnswers.push_back(FileDialogAnswer{}); }
  const std::vector<FileDialogRequest>& Requests() const { return fRequests; }

 private:
  std::deque<FileDialogAnswer> fAnswers;
  std::vector<FileDialogRequest> fRequests;
};

}  // namespace platform::ui::testing
