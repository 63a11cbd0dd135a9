// The one application object of a framework program. Its Run is the
// program's message loop; the thread that calls it is the UI thread.
#pragma once

#include <cstdint>

#include "framework/app/CommandRecord.h"
#include "framework/app/Noncopyable.h"
#include "framework/core/UString.h"
#include "platform/ui/ui_types.h"

namespace Orvanta {

class MenuBar;
class OSMenuHandle;

class Application : Noncopyable {
 public:
  // What the program's entry point hands over.
  struct StartRecord {
    HINSTANCE instance = nullptr;
    HINSTANCE previousInstance = nullptr;
    const char16_t* commandLine = nullptr;
    int showCommand = 0;
    HICON largeIcon = nullptr;
    HICON smallIcon = nullptr;
    UString name;  // the program's application name
  };

  explicit Application(const StartRecord& start);
  virtual ~Application();

  // The application object while one exists, else null.
  static Application* GetApplication();

  virtual UString GetName();
  // Runs the message loop until the quit message; answers 0.
  virtual int Run();
  virtual void Quit();
  virtual void WillRun();
  virtual void RebuildMenuBar();
  virtual int GetMenuCount();
  virtual OSMenuHandle GetMenu(int index);
  virtual void OnActivate(bool active);
  // Pumps messages for a time, for work that keeps the UI thread busy. A
  // quit message it takes is posted again and ends the pumping, so Run sees
  // it.
  virtual void RunFor(unsigned milliseconds);

  void SetActive(bool active);
  // The command an accelerator ID stands for; 0 when unknown.
  CommandRecord LookupAccelerator(uint16_t id);

  HINSTANCE GetInstance() const;
  HICON GetLargeIcon() const;
  HICON GetSmallIcon() const;
  // Null once the application data is gone.
  MenuBar* GetMenuBar() const;

  class AppData;

 private:
  // The loop's handling of one fetched message (accelerators, translation,
  // activation, dispatch).
  void ProcessMessage(MSG& msg);

  AppData* fData;
};

// The last message that Run or RunFor dispatched.
const MSG& GetCurrentMessage();
// The last WM_ACTIVATEAPP state.
bool IsApplicationActive();

}  // namespace Orvanta
