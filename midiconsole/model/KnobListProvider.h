// What the pages see of model 3's knobs: the list in the order the
// interface first reported them.
#pragma once

#include <cstddef>

#include "midiconsole/model/KnobProvider.h"

class KnobListProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void KnobAdded(KnobProvider* knob) = 0;
    virtual void KnobChanged(KnobProvider* knob) = 0;
  };

  // Null for an index at or past the count.
  virtual KnobProvider* GetKnob(size_t index) = 0;
  virtual size_t GetKnobCount() = 0;
};
