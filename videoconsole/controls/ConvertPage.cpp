#include "videoconsole/controls/ConvertPage.h"

#include "videoconsole/controls/DeinterlacingModeMenu.h"
#include "videoconsole/controls/UpconvertSharpnessKnobBtn.h"

namespace Orvanta {

ConvertPage::ConvertPage(View& parent, const ConsoleVideoConfigPtr& config) {
  parent.AddSubView(*this, 0, 0);
  SetFrameSize(parent.GetFrameSize());
  fSharpness = new UpconvertSharpnessKnobBtn(*this, config);
  Add(fSharpness);
  fDeinterlacing = new DeinterlacingModeMenu(*this, config);
  Add(fDeinterlacing);
}

// The controls go before the page's view does.
ConvertPage::~ConvertPage() { DeleteAll(); }

}  // namespace Orvanta
