// The timecode console's dialog "ZARN PCI SMPTE Console" (template 137 of
// its own window class, which takes double clicks): it holds the bitmap
// cache for its lifetime, makes the console when it opens and ends it when
// it closes, and shows every failure of a handler in the console's boxes.
#pragma once

#include <memory>

#include "consoles/smpte-console/MainDeviceDlg.h"

namespace smpte_console {

class SMPTEConsole;

class SMPTEApplet : public MainDeviceDlg {
 public:
  static constexpr UINT kTemplateId = 137;
  static constexpr const char16_t* kTitle = u"ZARN PCI SMPTE Console";
  static constexpr const char16_t* kClassName = u"ZarnSMPTEConsole";

  // Registers the program's resources (the template, its class, the
  // bitmaps) once; false when a bitmap is no usable picture.
  static bool RegisterResources();
  // Takes the bitmap cache and fills it in the console's order.
  SMPTEApplet();
  ~SMPTEApplet() override;

  SMPTEConsole* Console() const { return fConsole.get(); }

 protected:
  void OnCreateConsole() override;
  void DestroyConsole() override;
  void ReportCreationFailure() override;

 private:
  std::unique_ptr<SMPTEConsole> fConsole;
};

// Shows the failure being handled (inside a catch): a driver error's text,
// an application error's, or the unknown-error box.
void ShowCurrentException();

}  // namespace smpte_console
