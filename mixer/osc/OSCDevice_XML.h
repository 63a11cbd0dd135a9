// An OSC client whose pages come from a layout description. It reads the
// layout into pages and tables, keeps its strip windows, flips, current
// page and link in the preferences, and clears the client's controls when
// it goes away. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "mixer/osc/OSCDevice.h"

namespace Orvanta {
class ContainerItem;
class Item;
}  // namespace Orvanta
namespace OSC {
class Widget;
}
class OSCPage_XML;

class OSCDevice_XML : public OSCDevice {
 public:
  // With the layout stored for this client's name.
  OSCDevice_XML(OSCServer* server, OSC_NetworkManager* network, const OSCEndpoint& endpoint, const UString& name);
  // With a given layout file and its root item.
  OSCDevice_XML(OSCServer* server, OSC_NetworkManager* network, const OSCEndpoint& endpoint, const UString& name,
                const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& root);
  ~OSCDevice_XML() override;

  void SaveState();
  // Gives the client another layout; a root that is no layout changes
  // nothing. True when the layout was taken.
  bool ChangeLayout(const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& root);

  // --- layout reader ---
  bool ReadLayout(const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& root);
  void ReadPage(OSCPage* page, const Orvanta::ContainerItem& pageItem);
  void SelectInitialPage();
  UString FirstPageName() const;

 private:
  void ReadStoredState();
  void StartLayout();
  void ParseDependencies(OSCPage* page, const Orvanta::ContainerItem& section);
  void ParseRadioButton(OSCPage* page, const Orvanta::ContainerItem& radio);
  void ParseRouting(OSCPage* page, const Orvanta::ContainerItem& section);
  void ParseMultiplexor(OSCPage* page, const Orvanta::ContainerItem& item);
  void ParseMultiplexorOutput(OSCPage* page, OSCMultiplexor* multiplexor, const Orvanta::ContainerItem& item);
  void ParsePreprocessingWidgets(OSCPage* page, const Orvanta::ContainerItem& section);
  void ParseMultiplexorPreprocessingWidgets(OSCPage* page, OSCMultiplexor* multiplexor,
                                            const Orvanta::ContainerItem& multiplexorItem,
                                            const Orvanta::ContainerItem& item);
  void ParseBlanking(OSCPage* page, const Orvanta::ContainerItem& section);
  void ParseDependency(OSCPage* page, OSCBinding& binding, OSC::Widget*& widget, OSCQueuedMessage& blank,
                       const Orvanta::Item& entry);
  void CreateDependencyWidget(const std::vector<UString>& parts, const OSCBinding& binding, OSC::Widget*& widget,
                              const Orvanta::Item& entry);
  // Stores a dependency entry's widget or binding, and its blank message.
  void StoreDependency(OSCPage* page, OSCBinding& binding, OSC::Widget* widget, const OSCQueuedMessage& blank,
                       uint32_t extraFlags, OSCMultiplexor* multiplexor, const OSCConditionMap* output);
  bool ButtonValue(OSCPage* page, const UString& text, float& value);
};
