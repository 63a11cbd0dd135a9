// Installs the GDI+ text layout as the one drawing contexts create.
#include "framework/text/TextLayoutWin.h"

namespace Orvanta {

namespace {
TextLayout* CreateTextLayoutWin() { return new TextLayoutWin; }
}  // namespace

void InstallTextLayouts() { SetTextLayoutFactory(&CreateTextLayoutWin); }

}  // namespace Orvanta
