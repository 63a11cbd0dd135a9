#include "midiconsole/console/MappingsView.h"

#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace Orvanta {

namespace {

constexpr int kChannels = 16;

UString Numbered(const char* format, int number) {
  char text[32];
  std::snprintf(text, sizeof text, format, number);
  return UString(text, 0);
}

// The page's echo guard: set while the page itself writes or fills.
class Busy {
 public:
  explicit Busy(bool& flag) : fFlag(flag), fWas(flag) { fFlag = true; }
  ~Busy() { fFlag = fWas; }

 private:
  bool& fFlag;
  bool fWas;
};

}  // namespace

MappingsView::~MappingsView() {
  fRows.clear();
  if (fSources && fDests) {
    fSources->RemoveDependent(this);
    RemoveProvider(fSources);
    fDests->RemoveDependent(this);
    RemoveProvider(fDests);
    ReleaseModel(fSources);
    ReleaseModel(fDests);
  }
}

void MappingsView::SetInterface(MidiInterfaceProvider* interface) {
  fSources = interface->GetSourceListProvider();
  fDests = interface->GetDestListProvider();
  if (!fSources || !fDests) {
    fSources = nullptr;
    fDests = nullptr;
    return;
  }
  fSources->AddReference();
  fDests->AddReference();
  fSources->AddDependent(this);
  fDests->AddDependent(this);

  SetFrameSize(SkinWidth(skin::kTabWindowBackground), SkinHeight(skin::kTabWindowBackground));
  BuildRows();
  fOnLabel.Setup(*this, GetLocalizedString("on"), 0, Rect{120, 16, 20, 18});
  AddSubView(fDirectionMenu, 10, 16);
  fDirectionMenu.SetFrameSize(100, 19);
  fDirectionMenu.AddItem(GetLocalizedString("Input"), kInput);
  fDirectionMenu.AddItem(GetLocalizedString("Output"), kOutput);
  fDirectionMenu.SelectValue(kInput);
  fDirectionMenu.SetVisible(true);
  AddSubView(fCableMenu, 146, 16);
  fCableMenu.SetFrameSize(100, 19);
  fCableMenu.SetVisible(true);
  Refresh();
  fDefaultButton.Setup(60, *this, Point{390, 272}, GetLocalizedString("Default"));
  fDirectionMenu.AddDependent(this);
  fCableMenu.AddDependent(this);
  fDefaultButton.AddDependent(this);
}

void MappingsView::BuildRows() {
  fRows.clear();
  const float w = GetFrameSize().width;
  for (int n = 0; n < kChannels; ++n) {
    auto row = std::make_unique<CheckRow>();
    const float x = n < 9 ? 40.0f : static_cast<float>(static_cast<int>(w * 0.5f + 40));
    const float y = 48.0f + 28.0f * static_cast<float>(n % 9);
    row->Setup(*this, this, Numbered("Ch %d", n + 1), Point{x, y}, CheckRow::kExactlyOne);
    fRows.push_back(std::move(row));
  }
}

void MappingsView::Refresh() {
  fShowInput = fDirectionMenu.GetSelectedValue() == kInput;
  fCableMenu.RemoveAllItems();
  const uint32_t n = fShowInput ? fSources->GetCableCount() : fDests->GetOutputCount();
  for (uint32_t i = 0; i < n; ++i) fCableMenu.AddItem(Numbered("cable %d", static_cast<int>(i) + 1), i);
  fCableMenu.SelectValue(fCable < n ? fCable : 0u);
  RefreshRows();
}

void MappingsView::RefreshRows() {
  fCable = static_cast<uint8_t>(fCableMenu.GetSelectedValue());
  ++fRefreshCount;
  for (int n = 0; n < kChannels; ++n) {
    const uint8_t c = fShowInput ? fSources->GetInputChannelize(fCable, static_cast<uint8_t>(n))
                                 : fDests->GetChannelize(fCable, static_cast<uint8_t>(n));
    fRows[static_cast<size_t>(n)]->SetMask(c < kChannels ? static_cast<uint16_t>(1u << c) : 0);
  }
}

void MappingsView::SendRows() {
  const uint8_t cable = static_cast<uint8_t>(fCableMenu.GetSelectedValue());
  for (int n = 0; n < kChannels; ++n) {
    const uint16_t mask = fRows[static_cast<size_t>(n)]->GetMask();
    uint8_t channel = 0;
    while (channel < kChannels && !((mask >> channel) & 1)) ++channel;
    if (channel == kChannels) channel = 0;
    if (fShowInput)
      fSources->SetInputChannelize(cable, static_cast<uint8_t>(n), channel);
    else
      fDests->SetChannelize(cable, static_cast<uint8_t>(n), channel);
  }
  if (fShowInput)
    fSources->SendInputChannelize();
  else
    fDests->SendChannelize();
}

void MappingsView::ResetToDefault() {
  // The list sends only what it sees changed, and Default is how the user
  // puts the interface right whatever the console last read: each channel
  // goes through another value first, so every channel's message goes.
  for (int n = 0; n < kChannels; ++n) {
    const uint8_t other = static_cast<uint8_t>((n + 1) % kChannels);
    if (fShowInput)
      fSources->SetInputChannelize(fCable, static_cast<uint8_t>(n), other);
    else
      fDests->SetChannelize(fCable, static_cast<uint8_t>(n), other);
  }
  for (int n = 0; n < kChannels; ++n) fRows[static_cast<size_t>(n)]->SetMask(static_cast<uint16_t>(1u << n));
  SendRows();
}

void MappingsView::MessageReceived(const void* sender, uint32_t) {
  if (!fSources) return;
  Busy busy(fBusy);
  if (sender == &fDirectionMenu)
    Refresh();
  else if (sender == &fCableMenu)
    RefreshRows();
  else if (sender == &fDefaultButton)
    ResetToDefault();
}

void MappingsView::MatrixChanged(CheckRow*) {
  if (!fSources) return;
  Busy busy(fBusy);
  SendRows();
}

void MappingsView::InputChannelizeChanged() {
  if (!fBusy && fSources) Refresh();
}

void MappingsView::ChannelizeChanged() {
  if (!fBusy && fSources) Refresh();
}

}  // namespace Orvanta
