#include "consoles/smpte-console/console/SMPTEApplet.h"

#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/smpte-console/BitmapCache.h"
#include "consoles/smpte-console/SmpteBitmaps.h"
#include "consoles/smpte-console/console/SMPTEConsole.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/window.h"

namespace smpte_console {

void ShowCurrentException() {
  try {
    throw;
  } catch (const zarn::ZARN_Exception& e) {
    e.ShowMessage();
  } catch (const zarn::ZarnAppErr& e) {
    zarn::ShowAppError(e.code);
  } catch (...) {
    zarn::ShowUnknownExceptionMessage();
  }
}

bool SMPTEApplet::RegisterResources() {
  static const bool registered = [] {
    WNDCLASSEXW own{};
    own.cbSize = sizeof own;
    if (!GetClassInfoExW(nullptr, u"#32770", &own)) return false;
    own.cbSize = sizeof own;
    own.style |= CS_DBLCLKS;
    own.lpszClassName = kClassName;
    own.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(kIconId));
    if (!RegisterClassExW(&own)) return false;
    // Popup, visible, caption, system menu, minimise box, modal frame,
    // set-font; the console draws everything inside.
    DialogTemplate dialog{kTemplateId, kTitle, 0x90CA00C0, 320, 200, u"MS Sans Serif", 8, {}};
    dialog.windowClass = kClassName;
    platform::mfc::RegisterDialogTemplate(dialog);
    return true;
  }();
  return registered && RegisterSmpteBitmapResources();
}

SMPTEApplet::SMPTEApplet() : MainDeviceDlg(kTemplateId) {
  RegisterResources();
  BitmapCache* cache = BitmapCache::Acquire();
  if (cache->Count() == 0) RegisterConsoleBitmaps(*cache);
  SetFailureHandler([] { ShowCurrentException(); });
}

SMPTEApplet::~SMPTEApplet() {
  DestroyConsole();
  BitmapCache::Release();
}

void SMPTEApplet::OnCreateConsole() {
  MainDeviceDlg::OnCreateConsole();
  fConsole = std::make_unique<SMPTEConsole>(this);
  fConsole->Init();
  SetRoot(fConsole.get());
}

void SMPTEApplet::DestroyConsole() {
  SetRoot(nullptr);
  // Saves the window's place and signs out of the driver.
  fConsole.reset();
}

void SMPTEApplet::ReportCreationFailure() { ShowCurrentException(); }

}  // namespace smpte_console
