// Linked into every program that links the whole framework: installs the
// text layouts before main runs, so drawing contexts measure and draw text
// without each program having to remember the call.
#include "framework/text/TextLayoutWin.h"

namespace {

const bool kTextLayoutsInstalled = (Orvanta::InstallTextLayouts(), true);

}  // namespace
