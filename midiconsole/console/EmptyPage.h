// A tab's page whose contents come later: it takes its place in the tab
// window's recess and draws nothing over the tab window's ground.
#pragma once

#include "framework/ui/View.h"

namespace Orvanta {

class EmptyPage : public View {};

}  // namespace Orvanta
