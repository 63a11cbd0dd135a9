// One page of a client's layout: its bindings by parameter, router, radio
// sets, multiplexors, widgets, blank messages, address table and strip
// window.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/osc/OSCBinding.h"
#include "mixer/osc/OSCQueuedMessage.h"
#include "mixer/osc/OSCRouter.h"

class OSCDevice;
class OSCMultiplexor;
namespace OSC {
class Widget;
class PreprocessingWidget;
}  // namespace OSC

class OSCPage {
 public:
  using BindingList = std::vector<OSCBinding>;
  // button value -> button name, ascending
  using RadioSet = std::map<float, UString>;

  OSCPage(OSCDevice* device, const UString& name) : fDevice(device), fName(name) {}
  // Deletes the multiplexors (which save their select values), widgets and
  // preprocessing widgets.
  virtual ~OSCPage();
  OSCPage(const OSCPage&) = delete;
  OSCPage& operator=(const OSCPage&) = delete;

  // Re-reads the page for a new strip window; nothing in the base.
  virtual void StripsChanged() {}
  virtual void Hook() {}
  // Tells the client the address-space version; nothing in the base.
  virtual void AnnounceAPIVersion() {}

  UString GetName() const { return fName; }
  OSCDevice* GetDevice() const { return fDevice; }

  // Adds bindings for each parameter of `source` unless an equal one (all
  // but the output compared) is already there.
  void AddBindings(const std::map<ParamID, BindingList>& source, uint32_t extraFlags,
                   OSCMultiplexor* multiplexor, const OSCConditionMap* output, OSC::Widget* widget);
  // Takes ownership.
  void AddMultiplexor(OSCMultiplexor* multiplexor);
  void AddWidget(OSC::Widget* widget);
  void AddPreprocessingWidget(OSC::PreprocessingWidget* widget);
  // Deletes every multiplexor, widget and preprocessing widget.
  void DeleteObjects();

  OSCDevice* fDevice;
  UString fName;
  std::map<ParamID, BindingList> fBindings;
  OSCRouter fRouter;
  std::map<ParamID, RadioSet> fRadioSets;
  std::map<OSCMultiplexor*, OSCMultiplexor*> fMultiplexors;
  std::map<OSC::Widget*, OSC::Widget*> fWidgets;
  std::map<OSC::PreprocessingWidget*, OSC::PreprocessingWidget*> fPreprocessingWidgets;
  std::vector<OSCQueuedMessage> fBlankMessages;
  std::map<UString, ParamID> fUrlMap;
  int32_t fInputOffset = 0;
  int32_t fBusOffset = 0;
  int32_t fBusInputOffset = 0;
  int32_t fOutputOffset = 0;
  bool fFlip = false;
  int32_t fVisibleInputs = 0;
  int32_t fVisibleBusses = 0;
  int32_t fVisibleBusInputs = 0;
  int32_t fVisibleOutputs = 0;
};
