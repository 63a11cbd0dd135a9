#include "midiconsole/console/MutingsView.h"

#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace Orvanta {

namespace {

constexpr int kChannels = 16;

struct Kind {
  const char* text;
  unsigned value;
};

constexpr Kind kKinds[] = {
    {"Notes", 0x103},        {"Mono Touch", 0x120},     {"Poly Touch", 0x104},     {"Pitch Bend", 0x140},
    {"Patch Change", 0x110}, {"Controllers", 0x108},    {"Song Select", 0x240},    {"System Reset", 0x220},
    {"Realtime", 0x210},     {"Tune Request", 0x208},   {"Active Sensing", 0x204}, {"System Exclusive", 0x202},
    {"MIDI Time Code", 0x201},
};

class Busy {
 public:
  explicit Busy(bool& flag) : fFlag(flag), fWas(flag) { fFlag = true; }
  ~Busy() { fFlag = fWas; }

 private:
  bool& fFlag;
  bool fWas;
};

}  // namespace

MutingsView::~MutingsView() {
  fInputRows.clear();
  fOutputRows.clear();
  if (fSources && fDests) {
    fSources->RemoveDependent(this);
    RemoveProvider(fSources);
    fDests->RemoveDependent(this);
    RemoveProvider(fDests);
    ReleaseModel(fSources);
    ReleaseModel(fDests);
  }
}

void MutingsView::SetInterface(MidiInterfaceProvider* interface) {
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

  fMuteLabel.Setup(*this, GetLocalizedString("Mute"), 0, Rect{10, 16, 40, 18});
  fOnLabel.Setup(*this, GetLocalizedString("on"), 0, Rect{168, 16, 20, 18});
  fCablesLabel.Setup(*this, GetLocalizedString("cables"), 0, Rect{298, 16, 40, 18});
  AddSubView(fKindMenu, 42, 16);
  fKindMenu.SetFrameSize(120, 19);
  for (const Kind& kind : kKinds) fKindMenu.AddItem(GetLocalizedString(kind.text), kind.value);
  fKindMenu.SelectValue(0x103);
  fKindMenu.SetVisible(true);
  AddSubView(fDirectionMenu, 190, 16);
  fDirectionMenu.SetFrameSize(100, 19);
  fDirectionMenu.AddItem(GetLocalizedString("Input"), kInput);
  fDirectionMenu.AddItem(GetLocalizedString("Output"), kOutput);
  fDirectionMenu.SelectValue(kInput);
  fDirectionMenu.SetVisible(true);
  SetFrameSize(SkinWidth(skin::kTabWindowBackground), SkinHeight(skin::kTabWindowBackground));
  BuildAllRows();
  fSetAllButton.Setup(70, *this, Point{302, 272}, GetLocalizedString("Set All"));
  fClearButton.Setup(70, *this, Point{380, 272}, GetLocalizedString("Clear"));
  fKindMenu.AddDependent(this);
  fDirectionMenu.AddDependent(this);
  fSetAllButton.AddDependent(this);
  fClearButton.AddDependent(this);
}

void MutingsView::BuildRows(Rows& rows, uint32_t count, float width) {
  for (uint32_t n = 0; n < count; ++n) {
    auto row = std::make_unique<CheckRow>();
    char title[32];
    std::snprintf(title, sizeof title, "%s %u", "Cable", n + 1);
    const float x = n < 9 ? 55.0f : static_cast<float>(static_cast<int>(width * 0.5f + 55));
    const float y = 48.0f + 28.0f * static_cast<float>(n % 9);
    row->Setup(*this, this, UString(title, UString::kUTF8), Point{x, y}, CheckRow::kToggle);
    rows.push_back(std::move(row));
  }
}

void MutingsView::BuildAllRows() {
  fInputRows.clear();
  fOutputRows.clear();
  const float w = GetFrameSize().width;
  BuildRows(fInputRows, fSources->GetCableCount(), w);
  BuildRows(fOutputRows, fDests->GetOutputCount(), w);
  ShowDirection();
}

void MutingsView::ShowDirection() {
  for (auto& row : *fVisibleRows) row->SetVisible(true);
  for (auto& row : *fHiddenRows) row->SetVisible(false);
  RefreshRows();
}

void MutingsView::RefreshRows() {
  Busy busy(fBusy);
  if (fInputRows.size() != fSources->GetCableCount() || fOutputRows.size() != fDests->GetOutputCount()) {
    // Rebuilding shows the direction and fills the rows again.
    BuildAllRows();
    return;
  }
  ++fRefreshCount;
  for (size_t r = 0; r < fVisibleRows->size(); ++r) FillRow(*(*fVisibleRows)[r], static_cast<uint8_t>(r));
}

uint8_t MutingsView::ChannelMute(uint8_t cable, uint8_t channel) {
  return fShowInput ? fSources->GetInputChannelMute(cable, channel) : fDests->GetChannelMute(cable, channel);
}

uint8_t MutingsView::SystemMute(uint8_t cable) {
  return fShowInput ? fSources->GetInputSystemMute(cable) : fDests->GetSystemMute(cable);
}

void MutingsView::FillRow(CheckRow& row, uint8_t cable) {
  const unsigned value = fKindMenu.GetSelectedValue();
  const uint8_t bits = static_cast<uint8_t>(value & 0xFF);
  uint16_t mask = 0;
  if (value & kChannelKind) {
    row.SetMode(CheckRow::kToggle);
    for (int c = 0; c < kChannels; ++c)
      if (ChannelMute(cable, static_cast<uint8_t>(c)) & bits) mask = static_cast<uint16_t>(mask | (1u << c));
  } else {
    row.SetMode(CheckRow::kAllOrNone);
    if (SystemMute(cable) & bits) mask = 0xFFFF;
  }
  row.SetMask(mask);
}

void MutingsView::SendRows() {
  Busy busy(fBusy);
  const unsigned value = fKindMenu.GetSelectedValue();
  const uint8_t bits = static_cast<uint8_t>(value & 0xFF);
  for (size_t r = 0; r < fVisibleRows->size(); ++r) {
    const uint8_t cable = static_cast<uint8_t>(r);
    const uint16_t mask = (*fVisibleRows)[r]->GetMask();
    if (value & kChannelKind) {
      for (int c = 0; c < kChannels; ++c) {
        const uint8_t channel = static_cast<uint8_t>(c);
        const uint8_t m = ChannelMute(cable, channel);
        const uint8_t next = ((mask >> c) & 1) ? static_cast<uint8_t>(m | bits) : static_cast<uint8_t>(m & ~bits);
        if (fShowInput)
          fSources->SetInputChannelMute(cable, channel, next);
        else
          fDests->SetChannelMute(cable, channel, next);
      }
    } else {
      const uint8_t m = SystemMute(cable);
      const uint8_t next = mask == 0xFFFF ? static_cast<uint8_t>(m | bits) : static_cast<uint8_t>(m & ~bits);
      if (fShowInput)
        fSources->SetInputSystemMute(cable, next);
      else
        fDests->SetSystemMute(cable, next);
    }
  }
  fSources->SendInputMutes();
  fDests->SendMutes();
}

void MutingsView::MessageReceived(const void* sender, uint32_t) {
  if (!fSources) return;
  if (sender == &fKindMenu) {
    RefreshRows();
  } else if (sender == &fDirectionMenu) {
    fShowInput = fDirectionMenu.GetSelectedValue() == kInput;
    fVisibleRows = fShowInput ? &fInputRows : &fOutputRows;
    fHiddenRows = fShowInput ? &fOutputRows : &fInputRows;
    ShowDirection();
  } else if (sender == &fSetAllButton || sender == &fClearButton) {
    const uint16_t mask = sender == &fSetAllButton ? 0xFFFF : 0;
    for (auto& row : *fVisibleRows) row->SetMask(mask);
    SendRows();
  }
}

void MutingsView::MatrixChanged(CheckRow*) {
  if (fSources) SendRows();
}

void MutingsView::InputChannelMutesChanged() {
  if (!fBusy && fSources) RefreshRows();
}
void MutingsView::InputSystemMutesChanged() {
  if (!fBusy && fSources) RefreshRows();
}
void MutingsView::ChannelMutesChanged() {
  if (!fBusy && fSources) RefreshRows();
}
void MutingsView::SystemMutesChanged() {
  if (!fBusy && fSources) RefreshRows();
}

}  // namespace Orvanta
