#include "mixer/osc/OSCPage_XML.h"

#include "framework/items/ContainerItem.h"
#include "framework/items/Preference.h"
#include "mixer/osc/OSCDevice_XML.h"

namespace {

UString A(const char* text) { return UString(text, UString::kASCII); }

struct PageKey {
  const char* key;
  int32_t OSCPage::*member;
};
const PageKey kPageKeys[] = {
    {"OSCFirstVisibleInputChannelStrip", &OSCPage::fInputOffset},
    {"OSCFirstVisibleOutputChannelStrip", &OSCPage::fOutputOffset},
    {"OSCFirstVisibleBusInputChannelStrip", &OSCPage::fBusInputOffset},
    {"OSCFirstVisibleEnabledBus", &OSCPage::fBusOffset},
};

}  // namespace

OSCPage_XML::OSCPage_XML(OSCDevice* device, const std::shared_ptr<Orvanta::ContainerItem>& pageItem)
    : OSCPage(device, pageItem ? pageItem->GetName() : UString()), fPageItem(pageItem) {
  const UString group = device ? device->PreferenceGroupName() : UString();
  if (group.IsEmpty()) return;
  try {
    Orvanta::Preference preference(group);
    const UString prefix = fName + A("_");
    for (const PageKey& key : kPageKeys) preference.GetSInt32(prefix + A(key.key), this->*(key.member));
    int32_t flip = 0;
    if (preference.GetSInt32(prefix + A("OSCOutputIsVisible"), flip)) fFlip = flip != 0;
  } catch (...) {
    // no preferences: the page starts at its initial window
  }
}

OSCPage_XML::~OSCPage_XML() {
  try {
    SaveState();
  } catch (...) {
    // a preference tree that cannot be written loses only this page's window
  }
}

void OSCPage_XML::SaveState() {
  const UString group = fDevice ? fDevice->PreferenceGroupName() : UString();
  if (group.IsEmpty()) return;
  Orvanta::Preference preference(group);
  const UString prefix = fName + A("_");
  for (const PageKey& key : kPageKeys) preference.SetSInt32(prefix + A(key.key), this->*(key.member));
  preference.SetSInt32(prefix + A("OSCOutputIsVisible"), fFlip ? 1 : 0);
}

void OSCPage_XML::ClearTables() {
  fBindings.clear();
  fRouter.Clear();
  fRadioSets.clear();
  DeleteObjects();
  fBlankMessages.clear();
}

void OSCPage_XML::StripsChanged() {
  ClearTables();
  // Pages of this kind are made only by the layout-reading client.
  auto* client = dynamic_cast<OSCDevice_XML*>(fDevice);
  if (!client || !fPageItem) return;
  client->ReadPage(this, *fPageItem);
  client->RebuildURLMap();
}

void OSCPage_XML::AnnounceAPIVersion() {
  if (fDevice) fDevice->SendMessage(OSCQueuedMessage(A("/QuorlaOSCAPI"), A("1.0"), fDevice->GetEndpoint()));
}
