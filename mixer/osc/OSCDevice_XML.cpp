#include "mixer/osc/OSCDevice_XML.h"

#include <cstdio>

#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/Preference.h"
#include "framework/items/UStringItem.h"
#include "mixer/model/device/Device.h"
#include "mixer/osc/OSCAddressSpace.h"
#include "mixer/osc/OSCBusOutputNameWidget.h"
#include "mixer/osc/OSCChannelDisplayedFaderWidget.h"
#include "mixer/osc/OSCEncoderWidget.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCLayoutItems.h"
#include "mixer/osc/OSCMaxWidget.h"
#include "mixer/osc/OSCMultiplexor.h"
#include "mixer/osc/OSCPage_XML.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCStereoLevelMeterWidget.h"
#include "mixer/osc/OSCStereoNameWidget.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/OSCToggleButtonPreprocessingWidget.h"
#include "mixer/osc/OSCToggleWidget.h"

using Orvanta::ContainerItem;
using Orvanta::Item;

namespace {

UString A(const char* text) { return UString(text, UString::kASCII); }

const char kLayoutType[] = "OSCLayoutv1p0";

// The text of a 'TEXT' item, empty for other kinds.
UString TextOf(const Item& item) {
  if (item.GetType() != Orvanta::kUStringType) return UString();
  return static_cast<const Orvanta::UStringItem&>(item).GetString();
}
bool IsText(const Item& item) { return item.GetType() == Orvanta::kUStringType; }

// The leading number of a text, as the C "%f" conversion reads it; false
// when the text does not start with one.
bool LeadingFloat(const UString& text, float& value) {
  const std::string bytes = text.ToBytes(UString::kASCII, ' ');
  return std::sscanf(bytes.c_str(), "%f", &value) == 1;
}
float LeadingFloatOrZero(const UString& text) {
  float value = 0.0f;
  return LeadingFloat(text, value) ? value : 0.0f;
}
bool ReadInteger(const UString& text, int32_t& value) {
  const std::string bytes = text.ToBytes(UString::kASCII, ' ');
  int read = 0;
  if (std::sscanf(bytes.c_str(), "%d", &read) != 1) return false;
  value = read;
  return true;
}

uint32_t ValueFlag(const Item& item) {
  if (ItemTypeIs(item, "float")) return OSCBinding::kFloat;
  if (ItemTypeIs(item, "string")) return OSCBinding::kString;
  if (ItemTypeIs(item, "floatAsString")) return OSCBinding::kFloatAsString;
  return 0;
}

// A blank message for a binding's value flags; none without a value flag.
void MakeBlank(uint32_t flags, const UString& address, const UString& blankText, const OSCEndpoint& endpoint,
               OSCQueuedMessage& blank) {
  if (flags & OSCBinding::kFloat)
    blank = OSCQueuedMessage(address, LeadingFloatOrZero(blankText), endpoint);
  else if (flags & (OSCBinding::kFloatAsString | OSCBinding::kString))
    blank = OSCQueuedMessage(address, blankText, endpoint);
}

template <typename Visit>
void ForEachChild(const ContainerItem& container, Visit visit) {
  for (size_t i = 0; i < container.GetItemCount(); ++i)
    if (auto child = container.GetItem(i)) visit(child);
}

}  // namespace

// ---------------------------------------------------------------- lifetime

OSCDevice_XML::OSCDevice_XML(OSCServer* server, OSC_NetworkManager* network, const OSCEndpoint& endpoint,
                             const UString& name)
    : OSCDevice(server, network, endpoint, nullptr, name) {
  ReadStoredState();
  UString key;
  OSCLayoutDescriptionCache* cache = OSCLayoutDescriptionCache::Application();
  const UString group = PreferenceGroupName();
  if (cache && !group.IsEmpty()) {
    bool stored = false;
    try {
      Orvanta::Preference preference(group);
      stored = preference.GetUString(A("OSCLayoutDescriptionFilename"), key);
    } catch (...) {
      stored = false;
    }
    std::shared_ptr<Item> root;
    Orvanta::FileSpecification file;
    if (stored && cache->ResolveLayoutKey(key, root, file) && ReadLayout(file, root)) StartLayout();
  }
}

OSCDevice_XML::OSCDevice_XML(OSCServer* server, OSC_NetworkManager* network, const OSCEndpoint& endpoint,
                             const UString& name, const Orvanta::FileSpecification& file,
                             const std::shared_ptr<Item>& root)
    : OSCDevice(server, network, endpoint, nullptr, name) {
  ReadStoredState();
  if (ReadLayout(file, root)) StartLayout();
}

OSCDevice_XML::~OSCDevice_XML() {
  try {
    SaveState();
  } catch (...) {
    // a preference tree that cannot be written loses only this client's state
  }
  SendBlankMessages();
}

void OSCDevice_XML::ReadStoredState() {
  const UString group = PreferenceGroupName();
  if (group.IsEmpty()) return;
  try {
    Orvanta::Preference preference(group);
    preference.GetSInt32(A("OSCFirstVisibleDeviceInputChannelStrip"), fDeviceInputOffset);
    preference.GetSInt32(A("OSCFirstVisibleDeviceOutputChannelStrip"), fDeviceOutputOffset);
    preference.GetSInt32(A("OSCFirstVisibleDeviceBusInputChannelStrip"), fDeviceBusInputOffset);
    preference.GetSInt32(A("OSCFirstVisibleDeviceEnabledBus"), fDeviceBusOffset);
    int32_t flip = 0;
    if (preference.GetSInt32(A("OSCDeviceOutputIsVisible"), flip)) fDeviceFlip = flip != 0;
  } catch (...) {
    // no preferences: the client starts with its initial window
  }
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!device) return;
  try {
    Orvanta::Preference deviceGroup(device->GetUID());
    UString follows;
    SetLinked(deviceGroup.GetUString(A("OSCApplicationFollowsDevName"), follows) && follows == GetName());
  } catch (...) {
  }
}

void OSCDevice_XML::StartLayout() {
  SendBlankMessages();
  SelectInitialPage();
  RebuildURLMap();
  if (GetCurrentPage()) RefreshPage(GetCurrentPage());
}

bool OSCDevice_XML::ChangeLayout(const Orvanta::FileSpecification& file, const std::shared_ptr<Item>& root) {
  auto container = Orvanta::ToContainerItem(root);
  if (!container || !ItemTypeIs(*container, kLayoutType)) return false;
  SendBlankMessages();
  ReadLayout(file, root);
  SelectInitialPage();
  RebuildURLMap();
  RefreshPage(GetCurrentPage());
  return true;
}

void OSCDevice_XML::SaveState() {
  const UString group = PreferenceGroupName();
  if (group.IsEmpty()) return;
  {
    Orvanta::Preference preference(group);
    const UString current = CurrentPageName();
    if (!current.IsEmpty()) preference.SetUString(A("OSCCurrentPage"), current);
    UString key;
    OSCLayoutDescriptionCache* cache = OSCLayoutDescriptionCache::Application();
    if (cache && cache->MakeLayoutKey(fLayoutFile, key)) preference.SetUString(A("OSCLayoutDescriptionFilename"), key);
    preference.SetSInt32(A("OSCFirstVisibleDeviceInputChannelStrip"), fDeviceInputOffset);
    preference.SetSInt32(A("OSCFirstVisibleDeviceOutputChannelStrip"), fDeviceOutputOffset);
    preference.SetSInt32(A("OSCFirstVisibleDeviceBusInputChannelStrip"), fDeviceBusInputOffset);
    preference.SetSInt32(A("OSCFirstVisibleDeviceEnabledBus"), fDeviceBusOffset);
    preference.SetSInt32(A("OSCDeviceOutputIsVisible"), fDeviceFlip ? 1 : 0);
  }
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  if (!device) return;
  Orvanta::Preference deviceGroup(device->GetUID());
  if (IsLinked()) {
    deviceGroup.SetUString(A("OSCApplicationFollowsDevName"), GetName());
    return;
  }
  // This client was the followed one and has been unlinked since. The name
  // of a client that is merely absent this run stays.
  UString follows;
  if (deviceGroup.GetUString(A("OSCApplicationFollowsDevName"), follows) && follows == GetName())
    deviceGroup.SetUString(A("OSCApplicationFollowsDevName"), UString());
}

// ------------------------------------------------------------------- pages

bool OSCDevice_XML::ReadLayout(const Orvanta::FileSpecification& file, const std::shared_ptr<Item>& root) {
  auto container = Orvanta::ToContainerItem(root);
  if (!container || !ItemTypeIs(*container, kLayoutType)) return false;
  std::fprintf(stderr, "reading layout %s\n", container->GetName().ToUTF8().c_str());
  fLayoutFile = file;
  fLayout = root;
  ForEachChild(*container, [&](const Orvanta::ItemPtr& child) {
    auto pageItem = Orvanta::ToContainerItem(child);
    if (!pageItem || !ItemTypeIs(*pageItem, "PAGE")) return;
    auto* page = new OSCPage_XML(this, pageItem);
    AddPage(page);
    SetCurrentPage(page);
    ReadPage(page, *pageItem);
  });
  return true;
}

void OSCDevice_XML::ReadPage(OSCPage* page, const ContainerItem& pageItem) {
  ForEachChild(pageItem, [&](const Orvanta::ItemPtr& child) {
    if (auto section = Orvanta::ToContainerItem(child)) {
      if (ItemTypeIs(*section, "DEPENDENCIES")) ParseDependencies(page, *section);
      else if (ItemTypeIs(*section, "RADIO")) ParseRadioButton(page, *section);
      else if (ItemTypeIs(*section, "ROUTING")) ParseRouting(page, *section);
      else if (ItemTypeIs(*section, "MULTIPLEXOR")) ParseMultiplexor(page, *section);
      else if (ItemTypeIs(*section, "WIDGETS")) {
        // accepted; its content is not used
      } else if (ItemTypeIs(*section, "PREPROCESSING_WIDGETS")) ParsePreprocessingWidgets(page, *section);
      else if (ItemTypeIs(*section, "BLANKING")) ParseBlanking(page, *section);
    } else if (child->GetType() == Orvanta::kDoubleType) {
      const int32_t count = int32_t(static_cast<const Orvanta::DoubleItem&>(*child).GetValue());
      if (ItemTypeIs(*child, "NUM_VISIBLE_INPUT_CHANNEL_STRIPS")) page->fVisibleInputs = count;
      else if (ItemTypeIs(*child, "NUM_VISIBLE_ACTIVE_BUSSES")) page->fVisibleBusses = count;
      else if (ItemTypeIs(*child, "NUM_VISIBLE_BUS_INPUT_CHANNEL_STRIPS")) page->fVisibleBusInputs = count;
      else if (ItemTypeIs(*child, "NUM_VISIBLE_OUTPUT_CHANNEL_STRIPS")) page->fVisibleOutputs = count;
    }
  });
}

UString OSCDevice_XML::FirstPageName() const {
  auto root = Orvanta::ToContainerItem(fLayout);
  if (!root || !ItemTypeIs(*root, kLayoutType)) return UString();
  for (size_t i = 0; i < root->GetItemCount(); ++i) {
    auto child = Orvanta::ToContainerItem(root->GetItem(i));
    if (child && ItemTypeIs(*child, "PAGE")) return child->GetName();
  }
  return UString();
}

void OSCDevice_XML::SelectInitialPage() {
  if (GetPages().empty()) return;
  UString name;
  const UString group = PreferenceGroupName();
  if (!group.IsEmpty()) {
    try {
      Orvanta::Preference preference(group);
      if (!preference.GetUString(A("OSCCurrentPage"), name) || !FindPage(name)) name = UString();
    } catch (...) {
      name = UString();
    }
  }
  if (name.IsEmpty()) name = FirstPageName();
  if (OSCPage* page = FindPage(name)) {
    SetCurrentPage(page);
    SendMessage(OSCQueuedMessage(name, GetEndpoint()));
  }
}

// ---------------------------------------------------------------- sections

void OSCDevice_XML::StoreDependency(OSCPage* page, OSCBinding& binding, OSC::Widget* widget,
                                    const OSCQueuedMessage& blank, uint32_t extraFlags, OSCMultiplexor* multiplexor,
                                    const OSCConditionMap* output) {
  if (widget) {
    page->AddWidget(widget);
    page->AddBindings(widget->GetBindings(), OSCBinding::kWidget | extraFlags, multiplexor, output, widget);
  } else {
    binding.flags |= extraFlags;
    binding.multiplexor = multiplexor;
    binding.output = output;
    page->fBindings[binding.paramID].push_back(binding);
  }
  if (blank.kind != OSCQueuedMessage::kNoArgument) page->fBlankMessages.push_back(blank);
}

void OSCDevice_XML::ParseDependencies(OSCPage* page, const ContainerItem& section) {
  ForEachChild(section, [&](const Orvanta::ItemPtr& entry) {
    if (!IsText(*entry)) return;
    OSCBinding binding;
    OSC::Widget* widget = nullptr;
    OSCQueuedMessage blank;
    ParseDependency(page, binding, widget, blank, *entry);
    StoreDependency(page, binding, widget, blank, 0, nullptr, nullptr);
  });
}

void OSCDevice_XML::ParseDependency(OSCPage* page, OSCBinding& binding, OSC::Widget*& widget,
                                    OSCQueuedMessage& blank, const Item& entry) {
  const UString address = TextOf(entry);
  binding = OSCBinding();
  widget = nullptr;
  std::vector<UString> parts;
  const bool resolved = ResolveStripURL(page, address, parts, binding);
  if (resolved) {
    binding.flags |= ValueFlag(entry);
    if (ItemAttributeEquals(entry, "routingEn", "true")) binding.flags |= OSCBinding::kRouted;
    if (ItemAttributeEquals(entry, "inRadioSet", "true")) binding.flags |= OSCBinding::kInRadioSet;
    UString routing;
    const bool hasRouting = ItemAttribute(entry, "routing", routing);
    if (hasRouting) {
      binding.flags |= OSCBinding::kRouted;
      page->fRouter.AddRoute(routing, address);
    }
    UString outputURL;
    if (ItemAttribute(entry, "outputURL", outputURL)) binding.url = outputURL;
    UString blankText;
    if (ItemAttribute(entry, "blank", blankText)) {
      // A binding routed by "routingEn" alone has no client address of its
      // own for the blank message; it goes to the entry's address.
      const UString blankAddress = (binding.flags & OSCBinding::kRouted) && hasRouting ? routing : address;
      MakeBlank(binding.flags, blankAddress, blankText, GetEndpoint(), blank);
    }
  }
  // An implied widget is named by its own word in the parameter part
  // ("namS", "ilS"), which is no parameter: its strip is found all the same.
  // The entry itself stays unresolved unless such a widget is made.
  UString kindOfWidget;
  if (!resolved && !ItemAttribute(entry, "widget", kindOfWidget)) {
    OSCBinding strip;
    std::vector<UString> stripParts;
    if (ResolveStripURL(page, address, stripParts, strip, true)) {
      CreateDependencyWidget(stripParts, strip, widget, entry);
      if (widget) return;
    }
  }
  CreateDependencyWidget(parts, binding, widget, entry);
}

void OSCDevice_XML::CreateDependencyWidget(const std::vector<UString>& parts, const OSCBinding& binding,
                                           OSC::Widget*& widget, const Item& entry) {
  UString url;
  if (!ItemAttribute(entry, "outputURL", url) && !ItemAttribute(entry, "routing", url)) url = TextOf(entry);
  Device* device = fServer ? fServer->GetDevice() : nullptr;
  const ParamID id = binding.paramID;
  UString kindOfWidget;
  if (ItemAttribute(entry, "widget", kindOfWidget)) {
    if (kindOfWidget == A("toggle")) {
      auto* toggle = new OSC::ToggleWidget;
      toggle->Configure(device, id, url);
      UString indicator;
      ItemAttribute(entry, "indicatorURL", indicator);
      toggle->SetIndicatorURL(indicator);
      widget = toggle;
    } else if (kindOfWidget == A("encoder")) {
      UString increment;
      if (!ItemAttribute(entry, "encoderInc", increment)) return;
      auto* encoder = new OSC::EncoderWidget;
      encoder->Configure(device, id, url);
      encoder->SetIncrement(LeadingFloatOrZero(increment));
      widget = encoder;
    }
    return;
  }
  if (parts.size() < 4) return;
  const uint32_t kind = KindOfParamID(id);
  const uint32_t ch = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  const UString& part = parts[3];
  auto partner = [](uint32_t c) { return uint32_t(StereoPartnerChannel(int32_t(c))) & 0xFF; };
  auto meter = [&](ParamID a, ParamID b, ParamID stereo) {
    auto* w = new OSC::StereoLevelMeterWidget;
    w->Configure(device, a, b, stereo);
    w->SetURL(url);
    widget = w;
  };
  auto max = [&](ParamID a, ParamID b) {
    auto* w = new OSC::MaxWidget;
    w->Configure(device, a, b);
    w->SetURL(url);
    widget = w;
  };
  auto name = [&](bool output) {
    auto* w = new OSC::StereoNameWidget;
    w->Configure(device, int32_t(ch), output);
    w->SetURL(url);
    widget = w;
  };
  const ParamID inputStereo = BuildParamID(1, ch, 0, 7);
  if ((kind == 1 || kind == 4) && section == 0 && part == A("namS")) {
    name(kind == 4);
  } else if (kind == 1 && section == 10 && part == A("ilS")) {
    meter(BuildParamID(1, ch, 10, 9), BuildParamID(1, partner(ch), 10, 9), inputStereo);
  } else if (kind == 1 && section == 10 && part == A("olS")) {
    meter(BuildParamID(1, ch, 10, 10), BuildParamID(1, partner(ch), 10, 10), inputStereo);
  } else if (kind == 1 && section == 0 && (part == A("lprS") || part == A("lpoS") || part == A("lprSA") ||
                                           part == A("lpoSA"))) {
    const uint32_t p = part == A("lprS") ? 25 : part == A("lpoS") ? 26 : part == A("lprSA") ? 27 : 28;
    meter(BuildParamID(1, ch, 0, p), BuildParamID(1, partner(ch), 0, p), inputStereo);
  } else if (kind == 2 && parameter == 9) {
    auto* w = new OSC::ChannelDisplayedFaderWidget;
    w->Configure(device, int32_t(ch), int32_t(section), parts.size() >= 5 && parts[4] == A("str"), url);
    widget = w;
  } else if (kind == 2 && (part == A("poflS") || part == A("poflSA"))) {
    const uint32_t p = part == A("poflS") ? 10 : 11;
    meter(BuildParamID(2, ch, section, p), BuildParamID(2, ch, partner(section), p), BuildParamID(1, section, 0, 7));
  } else if (kind == 3 && section == 0 && part == A("bonm")) {
    auto* w = new OSC::BusOutputNameWidget;
    w->Configure(device, int32_t(ch));
    w->SetURL(url);
    widget = w;
  } else if (kind == 3 && section == 0 && part == A("blS")) {
    max(BuildParamID(3, ch, 0, 4), BuildParamID(3, ch, 0, 5));
  } else if (kind == 3 && section == 0 && part == A("blSA")) {
    max(BuildParamID(3, ch, 0, 6), BuildParamID(3, ch, 0, 7));
  } else if (kind == 4 && section == 10 && (part == A("ilS") || part == A("olS"))) {
    const uint32_t p = part == A("ilS") ? 9 : 10;
    max(BuildParamID(4, ch, 10, p), BuildParamID(4, partner(ch), 10, p));
  } else if (kind == 4 && section == 0 && (part == A("olS") || part == A("olSA"))) {
    // Both levels of the pair are taken from the same section.
    const uint32_t p = part == A("olS") ? 12 : 13;
    max(BuildParamID(4, ch, 0, p), BuildParamID(4, partner(ch), 0, p));
  }
}

bool OSCDevice_XML::ButtonValue(OSCPage* page, const UString& text, float& value) {
  struct Token {
    const char* text;
    bool output;
    bool pageRelative;
  };
  static const Token kTokens[] = {
      {"fvInCS+", false, true}, {"fvDInCS+", false, false}, {"fvOutCS+", true, true}, {"fvDOutCS+", true, false}};
  for (const Token& token : kTokens) {
    const UString name = A(token.text);
    const int at = text.Find(name);
    if (at < 0) continue;
    const std::string rest = text.Substring(size_t(at) + name.Length(), UString::npos).ToBytes(UString::kASCII, ' ');
    int n = 0, side = -1;
    if (std::sscanf(rest.c_str(), "%d.%d", &n, &side) < 1) return false;
    int32_t offset = 0;
    if (token.output) offset = token.pageRelative ? (page ? page->fOutputOffset : 0) : fDeviceOutputOffset;
    else offset = token.pageRelative ? (page ? page->fInputOffset : 0) : fDeviceInputOffset;
    ParamID id = 0;
    if (!MakeStripParamID(token.output ? 4 : 1, n + offset, 0, 0, false, !token.output, token.output, side, id))
      return false;
    value = float(ChannelOfParamID(id) + (token.output ? 0xFF00u : 0u));
    return true;
  }
  return LeadingFloat(text, value);
}

void OSCDevice_XML::ParseRadioButton(OSCPage* page, const ContainerItem& radio) {
  UString radioURL;
  if (!ItemAttribute(radio, "url", radioURL)) return;
  OSCBinding radioBinding;
  std::vector<UString> parts;
  if (!ResolveStripURL(page, radioURL, parts, radioBinding)) return;
  OSCPage::RadioSet buttons;
  ForEachChild(radio, [&](const Orvanta::ItemPtr& button) {
    if (!IsText(*button)) return;
    radioBinding.flags |= ValueFlag(*button);
    UString valueText;
    float value = 0.0f;
    if (!ItemAttribute(*button, "buttonValue", valueText) || !ButtonValue(page, valueText, value)) return;
    const UString name = TextOf(*button);
    buttons[value] = name;
    const UString buttonAddress = radioURL + A("/") + name;
    UString routing;
    const bool hasRouting = ItemAttribute(*button, "routing", routing);
    if (hasRouting) {
      radioBinding.flags |= OSCBinding::kRouted;
      page->fRouter.AddRoute(routing, buttonAddress);
    }
    UString blankText;
    if (ItemAttribute(*button, "blank", blankText)) {
      // A button without a route of its own in a routed set is cleared on
      // its host address.
      const UString address = (radioBinding.flags & OSCBinding::kRouted) && hasRouting ? routing : buttonAddress;
      OSCQueuedMessage blank;
      MakeBlank(radioBinding.flags, address, blankText, GetEndpoint(), blank);
      if (blank.kind != OSCQueuedMessage::kNoArgument) page->fBlankMessages.push_back(blank);
    }
  });
  page->fRadioSets[radioBinding.paramID] = buttons;
}

void OSCDevice_XML::ParseRouting(OSCPage* page, const ContainerItem& section) {
  ForEachChild(section, [&](const Orvanta::ItemPtr& route) {
    if (!IsText(*route)) return;
    UString host, client;
    if (!ItemAttribute(*route, "host", host) || !ItemAttribute(*route, "client", client)) return;
    if (ItemTypeIs(*route, "oneWayClientToHost")) page->fRouter.SetClientToHost(client, host);
    else if (ItemTypeIs(*route, "oneWayHostToClient")) page->fRouter.SetHostToClient(host, client);
    else page->fRouter.AddRoute(client, host);
  });
}

void OSCDevice_XML::ParseMultiplexor(OSCPage* page, const ContainerItem& item) {
  auto* multiplexor = new OSCMultiplexor(page, item.GetName());
  page->AddMultiplexor(multiplexor);
  const UString group = PreferenceGroupName();
  ForEachChild(item, [&](const Orvanta::ItemPtr& child) {
    if (IsText(*child) && ItemTypeIs(*child, "CURRENTSELECT")) {
      const UString variable = TextOf(*child);
      float stored = 0.0f;
      bool found = false;
      if (!group.IsEmpty()) {
        try {
          Orvanta::Preference preference(group);
          found = preference.GetFloat(page->GetName() + A("_") + item.GetName() + A("_") + variable, stored);
        } catch (...) {
          found = false;
        }
      }
      UString selectText;
      int32_t selectValue = 0;
      if (found) multiplexor->SelectValues()[variable] = stored;
      else if (ItemAttribute(*child, "selectValue", selectText) && ReadInteger(selectText, selectValue))
        multiplexor->SelectValues()[variable] = float(selectValue);
    } else if (auto section = Orvanta::ToContainerItem(child)) {
      if (ItemTypeIs(*section, "PREPROCESSING_WIDGETS"))
        ParseMultiplexorPreprocessingWidgets(page, multiplexor, item, *section);
      else if (ItemTypeIs(*section, "OUTPUT"))
        ParseMultiplexorOutput(page, multiplexor, *section);
    }
  });
}

void OSCDevice_XML::ParseMultiplexorOutput(OSCPage* page, OSCMultiplexor* multiplexor, const ContainerItem& item) {
  // The conditions are gathered first; the group's entries then refer to
  // the stored condition map.
  OSCConditionMap conditions;
  ForEachChild(item, [&](const Orvanta::ItemPtr& child) {
    UString selectText;
    int32_t selectValue = 0;
    if (IsText(*child) && ItemTypeIs(*child, "SELECT") && ItemAttribute(*child, "selectValue", selectText) &&
        ReadInteger(selectText, selectValue))
      conditions[TextOf(*child)] = float(selectValue);
  });
  const OSCConditionMap* output = multiplexor->AddOutput(conditions);
  ForEachChild(item, [&](const Orvanta::ItemPtr& child) {
    if (!IsText(*child) || ItemTypeIs(*child, "SELECT")) return;
    OSCBinding binding;
    OSC::Widget* widget = nullptr;
    OSCQueuedMessage blank;
    ParseDependency(page, binding, widget, blank, *child);
    StoreDependency(page, binding, widget, blank, OSCBinding::kMultiplexed, multiplexor, output);
  });
}

void OSCDevice_XML::ParsePreprocessingWidgets(OSCPage* page, const ContainerItem& section) {
  ForEachChild(section, [&](const Orvanta::ItemPtr& child) {
    UString button, output, indicator;
    if (!IsText(*child) || !ItemTypeIs(*child, "TOGGLE_BUTTON_PREPROCESSING_WIDGET") ||
        !ItemAttribute(*child, "buttonURL", button) || !ItemAttribute(*child, "outputURL", output) ||
        !ItemAttribute(*child, "indicatorURL", indicator))
      return;
    auto* widget = new OSC::ToggleButtonPreprocessingWidget(this);
    widget->Configure(button, output, indicator);
    page->AddPreprocessingWidget(widget);
  });
}

void OSCDevice_XML::ParseMultiplexorPreprocessingWidgets(OSCPage* page, OSCMultiplexor* multiplexor,
                                                         const ContainerItem& multiplexorItem,
                                                         const ContainerItem& item) {
  ForEachChild(item, [&](const Orvanta::ItemPtr& child) {
    UString button, output, indicator;
    if (!IsText(*child) || !ItemTypeIs(*child, "TOGGLE_BUTTON_PREPROCESSING_WIDGET") ||
        !ItemAttribute(*child, "buttonURL", button) || !ItemAttribute(*child, "outputURL", output) ||
        !ItemAttribute(*child, "indicatorURL", indicator))
      return;
    auto* widget = new OSC::ToggleButtonPreprocessingWidget(this);
    widget->Configure(button, output, indicator);
    UString initial;
    if (ItemAttribute(*child, "initialState", initial)) {
      const UString variable = multiplexorItem.GetUStringValue(initial);
      auto it = multiplexor->SelectValues().find(variable);
      widget->SetState(it != multiplexor->SelectValues().end() && it->second != 0.0f);
    }
    page->AddPreprocessingWidget(widget);
  });
}

void OSCDevice_XML::ParseBlanking(OSCPage* page, const ContainerItem& section) {
  ForEachChild(section, [&](const Orvanta::ItemPtr& child) {
    UString url;
    if (!ItemAttribute(*child, "url", url)) return;
    if (child->GetType() == Orvanta::kDoubleType)
      page->fBlankMessages.emplace_back(url, float(static_cast<const Orvanta::DoubleItem&>(*child).GetValue()),
                                        GetEndpoint());
    else if (IsText(*child))
      page->fBlankMessages.emplace_back(url, TextOf(*child), GetEndpoint());
  });
}
