#include "videoconsole/app/ConsoleWindow.h"

#include <string>

#include "framework/items/Preference.h"
#include "platform/ui/qt/surfaces.h"
#include "videoconsole/app/Console.h"

namespace Orvanta {

ConsoleWindow::ConsoleWindow(const ConsoleVideoService& service, const UString& title, bool avid, int showValue)
    : fService(service), fTitle(title), fAvid(avid), fKind(KindOf(service.softwareID, avid)) {
  Show(showValue);
}

ConsoleWindow::~ConsoleWindow() { CloseWindow(); }

uint32_t ConsoleWindow::KindOf(uint32_t softwareID, bool avid) {
  if (avid) return 4;
  if (softwareID == kSoftwareIDSarvex || softwareID == kSoftwareIDGantrelSDI) return 2;
  if (softwareID == kSoftwareIDQuiven3 || softwareID == kSoftwareIDQuiven4) return 1;
  return 0;
}

UString ConsoleWindow::PositionGroupOf(uint32_t softwareID, bool avid) {
  const std::string group = "WindowPos" + std::to_string(softwareID) + (avid ? "A" : "");
  return UString(group.c_str(), 0);
}

bool ConsoleWindow::IsVisible() const {
  return fWindow && fWindow->GetNativeWindow() && IsWindowVisible(fWindow->GetNativeWindow());
}

void ConsoleWindow::Show(int value) {
  if ((fKind & static_cast<uint32_t>(value) & 15u) == 0) return;
  if (!fWindow) {
    // A configuration is made for the window's panel only: the library's
    // reads the device's settings when it is made.
    ConsoleVideoConfigPtr config = fService.CreateVideoConfig();
    const bool fireWire = config && config->IsFireWire();
    const bool pci = config && config->IsPCI();
    const bool firmware = fService.firmwareUpdateMode;
    PanelKind kind = PanelKind::kPCI;
    if (fAvid)
      kind = PanelKind::kAvidAudioSetup;
    else if (firmware)
      kind = PanelKind::kFirmwareUpdate;
    else if (fireWire)
      kind = PanelKind::kFireWire;
    const Size size = ContentSizeOf(kind);
    fWindow = std::make_unique<Window>(this, fTitle, static_cast<unsigned>(size.width),
                                       static_cast<unsigned>(size.height), kWindowMinimizable, nullptr);
    {
      Preference position(PositionGroupOf(fService.softwareID, fAvid));
      int32_t left = 0, top = 0;
      if (position.GetSInt32(UString(u"Left"), left) && position.GetSInt32(UString(u"Top"), top))
        fWindow->EnsureOnScreen(Point{static_cast<float>(left), static_cast<float>(top)});
    }
    fPanel.reset();
    // An audio-setup panel needs the unit's audio side, the others their
    // configuration; a device with neither gets no panel.
    if (fAvid || firmware || fireWire || pci) fPanel = CreatePanel(*fWindow, kind, config, fService);
  }
  if (!fPanel) {
    CloseWindow();
    return;
  }
  fPanel->SelectPage(value & 0xF0);
  fWindow->Show();
  fWindow->BringToFront();
}

void ConsoleWindow::CloseWindow() {
  if (fWindow) {
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    if (HWND native = fWindow->GetNativeWindow(); native && GetWindowInfo(native, &info)) {
      const RECT& r = info.rcWindow;
      const LONG width = r.right - r.left, height = r.bottom - r.top;
      try {
        Preference position(PositionGroupOf(fService.softwareID, fAvid));
        position.SetSInt32(UString(u"Left"), width < 0 ? r.left + width : r.left);
        position.SetSInt32(UString(u"Top"), height < 0 ? r.top + height : r.top);
      } catch (...) {
        // A position that cannot be saved is lost; the window still closes.
      }
    }
  }
  // The panel's views leave the window's tree before the window goes.
  fPanel.reset();
  fWindow.reset();
}

void ConsoleWindow::CloseRequested(Window* window) {
  // A panel that must not go (a firmware update running) keeps its window.
  if (fPanel && !fPanel->CanClose()) return;
  if (window == fWindow.get()) CloseWindow();
}

}  // namespace Orvanta
