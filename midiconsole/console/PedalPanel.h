// What the three mode panels of model 3's pedal page share: the pedal they
// show (not counted; null while hidden), their one-time build and the
// refresh from the pedal. A panel writes every change of the user back to
// the pedal and sends it.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/model/PedalProvider.h"

namespace Orvanta {

class PedalPanel : public View, public SimpleMessageListener {
 public:
  // Creates, places and fills the controls; called once.
  virtual void BuildControls() = 0;
  // Reads the pedal into the controls.
  virtual void Refresh() = 0;
  void SetPedal(PedalMCVAVProvider* pedal) { fPedal = pedal; }
  PedalMCVAVProvider* GetPedal() const { return fPedal; }

 protected:
  // A menu at the place with the height of every menu field, shown.
  void PlaceMenu(View& menu, float x, float y, float width);
  // The eight input cables, "In 1" .. "In 8" in the format given.
  static void FillMergeMenu(ComboMenu<unsigned long>& menu, const char* format);
  static void FillChannelMenu(ComboMenu<unsigned long>& menu);

  PedalMCVAVProvider* fPedal = nullptr;
};

}  // namespace Orvanta
