// package_callers <way>: a program on a served machine that asks for a
// console the way one of the package's callers does, through what the
// package installed, and says what it saw. The consoles it starts inherit
// its output, so the script that runs it reads what they say beside it.
//
//   notice        the video library: a capture on a FireWire video unit
//                 in playback-only mode is refused with a device notice
//   premiere      the editor plug-in, loaded from the editor's plug-in
//                 folder: the FireWire options show the video console
//   avid          the Avid plug-in, loaded from the Avid plug-in folder
//                 (it lists the card and the Quiven4):
//                 a card's settings show the console on its Setup page
//   video-asio    the PCI video stream driver, created by its class from
//                 the machine's driver list: its control panel shows the
//                 console on the card's Audio page
//   audio-setup   ZARN Video started from its place; Ctrl+L in its window
//                 (Launch ZARN Audio Setup) starts the audio console
//   usb-asio      the USB interfaces' stream driver, created from the
//                 driver list: its control panel starts Quorla FX
//
// For the first four it checks that the video console's mutex is there
// when the sender returns, within the sender's half-second wait, so the
// message reached the console's mailslot. Exit status 0 when every check
// held.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "asio/consolemessage/ConsoleMessage.h"
#include "consoles/audio-console/Czfwacnsl.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/asio/asio.h"
#include "platform/com/objbase.h"
#include "platform/hosts/avid/AvidHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/processes.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/firewire/FireWireVideoConfig.h"

namespace {

using Clock = std::chrono::steady_clock;

int gFailures = 0;

void Say(const char* format, const std::string& text = {}) {
  std::printf("package_callers: ");
  std::printf(format, text.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

void Check(bool ok, const std::string& what) {
  Say(ok ? "%s: ok" : "%s: FAILED", what);
  if (!ok) ++gFailures;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

bool ConsoleRuns() {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, InterAppMsgApi::kVideoConsoleID);
  if (!mutex) return false;
  CloseHandle(mutex);
  return true;
}

// Waits in real time until `done` holds, at most `seconds`.
template <typename Done>
bool WaitFor(double seconds, Done done) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

constexpr const char16_t* kConsoleWindows[] = {u"ZARN Video - Sarvex", u"ZARN Video - Quiven4",
                                               u"Audio Setup for Avid - Quiven4"};

// The user closes the video console's windows; the console ends.
bool CloseTheVideoConsole() {
  for (const char16_t* title : kConsoleWindows)
    if (HWND window = FindWindowW(nullptr, title)) PostMessageW(window, WM_CLOSE, 0, 0);
  return WaitFor(30, [] { return !ConsoleRuns(); });
}

// Runs a sender and checks that the console's mutex is there when it
// returns, and that it returned within the sender's wait. The console
// has a moment to show what it was asked, then is closed.
template <typename Send>
void SendAndCheck(const char* who, Send send) {
  Check(!ConsoleRuns(), std::string("no video console runs before ") + who + " asks");
  const Clock::time_point start = Clock::now();
  send();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  const bool runs = ConsoleRuns();
  std::printf("package_callers: %s returned after %lld ms\n", who, static_cast<long long>(waited));
  Check(runs && waited < 500, std::string("the video console's mutex is there within the half-second wait of ") + who);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Check(CloseTheVideoConsole(), "the video console ends when its windows are closed");
}

int Notice() {
  FireWireVideoServiceFactory factory;
  if (factory.GetNumServices() == 0) {
    Say("%s", "no FireWire video unit on the machine");
    return 1;
  }
  const VideoService service = factory.GetNthService(0);
  VideoConfigPtr config = service.CreateVideoConfig();
  FireWireVideoConfig* fireWire = config.get() ? config->GetFireWireVideoConfig(false) : nullptr;
  // A unit never set up plays back only.
  Check(fireWire && fireWire->IsPlaybackOnly(),
        "the unit " + Narrow(std::u16string(service.GetShortName().c_str())) + " is in playback-only mode");
  VideoIsocPtr isoc = service.CreateVideoIsoc(config, 10);
  const bool claimed = isoc.get() && isoc->Claim();
  Check(claimed, "the unit's capture is claimed");
  VideoMode* capture = claimed ? isoc->GetCaptureMode() : nullptr;
  if (!capture) return 1;
  bool started = true;
  SendAndCheck("the video library", [&] { started = capture->Start(0); });
  Check(!started, "the capture is refused");
  isoc->Unclaim();
  return 0;
}

int Premiere() {
  premiere_host::PremiereHost host;
  if (!host.LoadModule(u"ZARNPremiereLib.prm")) {
    Say("%s", "the editor plug-in does not load from the editor's plug-in folder");
    return 1;
  }
  host.GetStandardParms().fInterfaceVersion = 1000;
  int32_t answer = -1;
  SendAndCheck("the editor plug-in", [&] { answer = host.CallPlayer(premiere_host::kFireWireFamilyMask, 34); });
  Check(answer == 0, "the FireWire options are answered 0");
  host.UnloadModule();
  return 0;
}

int Avid() {
  avidhost::PluginModule module(u"C:\\Program Files\\Avid\\AVX2_Plug-ins\\OpenIO_ZARN.acf");
  if (!module.IsLoaded() || !module.GetExports().Complete()) {
    Say("%s", "the Avid plug-in does not load from the Avid plug-in folder");
    return 1;
  }
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    const avidhost::SessionResult session = avidhost::StartSession(host, module.GetExports(), log);
    // The card first, then the FireWire video unit (a Quiven4).
    Check(session.setup == acf::kOK && host.Record().instances.size() == 2 &&
              host.Record().instances[0].name == "ZARN Sarvex" && host.Record().instances[1].name == "ZARN Quiven4",
          "the plug-in lists the machine's card and its Quiven4");
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    acf::IHw_Control* control = nullptr;
    if (setup && setup->OpenInstance(&control) == acf::kOK && control) {
      // The video settings of the card's instance.
      SendAndCheck("the Avid plug-in", [&] { control->ShowSettings(0x7070, 0); });
      control->Release();
    } else {
      Check(false, "the card's instance opens");
    }
    if (setup) setup->Release();
    avidhost::EndSession(host, module.GetExports());
    log->Release();
  }
  return 0;
}

IASIO* CreateListed(QRFX_Asio& list, const char* name) {
  const int index = list.IndexOf(name);
  Check(index >= 0, std::string("the machine's driver list has \"") + name + "\"");
  IASIO* driver = index >= 0 ? list.LoadDriver(index) : nullptr;
  Check(driver != nullptr, std::string("CoCreateInstance creates \"") + name + "\"");
  return driver;
}

HWND HostWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"PackageCallers";
  RegisterClassExW(&windowClass);
  return CreateWindowExW(0, u"PackageCallers", u"package_callers", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                         nullptr, nullptr, nullptr);
}

int VideoAsio() {
  QRFX_Asio list;
  IASIO* driver = CreateListed(list, "ZARN PCI Video ASIO");
  if (!driver) return 1;
  char name[32] = {};
  driver->getDriverName(name);
  Say("the driver names itself \"%s\"", name);
  ASIOError answer = ASE_NotPresent;
  SendAndCheck("the PCI video stream driver", [&] { answer = driver->controlPanel(); });
  Check(answer == ASE_OK, "controlPanel answers ASE_OK");
  return 0;
}

int UsbAsio() {
  HWND window = HostWindow();
  QRFX_Asio list;
  IASIO* driver = CreateListed(list, "ZARN Pennaplex ASIO");
  if (!driver) return 1;
  Check(driver->init(window) == ASIOTrue, "init finds the machine's USB interface");
  Check(driver->controlPanel() == ASE_OK, "controlPanel answers ASE_OK");
  return 0;
}

int AudioSetup() {
  WCHAR folder[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder);
  std::u16string line = u"\"" + std::u16string(folder) + u"\\ZARN\\Video\\ZARN Video.exe\" 1";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  Check(started, "CreateProcessW starts " + Narrow(line));
  if (!started) return 1;
  CloseHandle(process.hThread);
  HWND console = nullptr;
  Check(WaitFor(10, [&] { return (console = FindWindowW(nullptr, u"ZARN Video - Quiven4")) != nullptr; }),
        "the console's window for the FireWire unit is there");
  if (!console) return 1;
  // Ctrl+L, as the keyboard gives it to the console's window.
  PostMessageW(console, WM_KEYDOWN, VK_CONTROL, 0);
  PostMessageW(console, WM_KEYDOWN, 'L', 0);
  PostMessageW(console, WM_KEYUP, 'L', 0);
  PostMessageW(console, WM_KEYUP, VK_CONTROL, 0);
  Check(WaitFor(20,
                [] {
                  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, audioconsole::Czfwacnsl::kMutexName);
                  if (mutex) CloseHandle(mutex);
                  return mutex != nullptr;
                }),
        "the audio console runs");
  // The user closes the video console; its process answers its end.
  CloseTheVideoConsole();
  const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  std::printf("package_callers: ZARN Video ended with %lu\n", static_cast<unsigned long>(code));
  Check(ended && code == 0, "the video console's process answers its exit code 0");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: package_callers notice|premiere|avid|video-asio|audio-setup|usb-asio\n");
    return 2;
  }
  if (!platform::machine::AttachToServingMachine()) {
    std::fprintf(stderr, "package_callers: no machine serves the machine root\n");
    return 2;
  }
  CoInitialize(nullptr);
  const std::string way = argv[1];
  int result = 2;
  if (way == "notice") result = Notice();
  else if (way == "premiere") result = Premiere();
  else if (way == "avid") result = Avid();
  else if (way == "video-asio") result = VideoAsio();
  else if (way == "audio-setup") result = AudioSetup();
  else if (way == "usb-asio") result = UsbAsio();
  else std::fprintf(stderr, "package_callers: no way \"%s\"\n", argv[1]);
  return result != 0 ? result : gFailures ? 1 : 0;
}
