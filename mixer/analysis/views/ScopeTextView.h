// The small black label of the analysis windows (channel names, captions):
// a TextView in face 1 at size 10.
#pragma once

#include "mixer/controls/views/TextViews.h"

class ScopeTextView : public TextView {
 public:
  ScopeTextView();
};
