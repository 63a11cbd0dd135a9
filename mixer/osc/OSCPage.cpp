#include "mixer/osc/OSCPage.h"

#include "mixer/osc/OSCMultiplexor.h"
#include "mixer/osc/OSCWidget.h"

OSCPage::~OSCPage() { DeleteObjects(); }

void OSCPage::DeleteObjects() {
  for (auto& [key, multiplexor] : fMultiplexors) delete multiplexor;
  fMultiplexors.clear();
  for (auto& [key, widget] : fWidgets) delete widget;
  fWidgets.clear();
  for (auto& [key, widget] : fPreprocessingWidgets) delete widget;
  fPreprocessingWidgets.clear();
}

void OSCPage::AddBindings(const std::map<ParamID, BindingList>& source, uint32_t extraFlags,
                          OSCMultiplexor* multiplexor, const OSCConditionMap* output,
                          OSC::Widget* widget) {
  for (const auto& [id, templates] : source) {
    BindingList& list = fBindings[id];
    for (const OSCBinding& entry : templates) {
      OSCBinding binding;
      binding.paramID = entry.paramID;
      binding.flags = entry.flags | extraFlags;
      binding.url = entry.url;
      binding.multiplexor = multiplexor;
      binding.output = output;
      binding.widget = widget;
      bool present = false;
      for (const OSCBinding& other : list) {
        if (other.paramID == binding.paramID && other.flags == binding.flags && other.url == binding.url &&
            other.multiplexor == binding.multiplexor && other.widget == binding.widget) {
          present = true;
          break;
        }
      }
      if (!present) list.push_back(binding);
    }
  }
}

void OSCPage::AddMultiplexor(OSCMultiplexor* multiplexor) { fMultiplexors[multiplexor] = multiplexor; }

void OSCPage::AddWidget(OSC::Widget* widget) { fWidgets[widget] = widget; }

void OSCPage::AddPreprocessingWidget(OSC::PreprocessingWidget* widget) {
  fPreprocessingWidgets[widget] = widget;
}
