#include "mixer/console/TalkbackDialog.h"

#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/console/PennaplexSetup.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kTBButtonImage = 127;
constexpr int kTBListBoxImage = 129;
constexpr int kTBWindowImage = 131;
constexpr uint32_t kTalkbackSection = 13;
const Orvanta::Color kBlack{0, 0, 0, 1};

OSButtonImageRects DoneRects() {
  OSButtonImageRects r;
  r.r[0] = Rect{0, 0, 61, 24};
  r.r[1] = Rect{61, 0, 61, 24};
  r.r[2] = Rect{0, 0, 61, 24};
  r.r[3] = Rect{2, 5, 57, 11};
  r.r[4] = Rect{2, 6, 57, 11};
  return r;
}

void Text(Orvanta::DrawingContext& context, const UString& text, int alignment, const Rect& box) {
  if (box.width > 0 && box.height > 0) context.DrawText(text, alignment, box);
}

}  // namespace

OSButtonPopupDone::OSButtonPopupDone() : OSButton(GetUIImage(kTBButtonImage), 61, 24, DoneRects()) {
  SetLabel(Orvanta::GetLocalizedString("Done"));
  SetFont(1, 12, kBlack);
}

OSButtonPopupDone::~OSButtonPopupDone() = default;

// ------------------------------------------------------------ a row

TalkbackOutput::TalkbackOutput() {
  SetFrameSize(244, 12);
  SetFont(1, 11, kBlack);
  fTalkback = std::make_unique<TBOutputEnableCheckBox>();
  AddSubView(*fTalkback, 184, 1);
  fTalkback->SetVisible(true);
  fListenback = std::make_unique<TBOutputEnableCheckBox>();
  AddSubView(*fListenback, 218, 1);
  fListenback->SetVisible(true);
}

TalkbackOutput::~TalkbackOutput() {
  DetachNames();
  fTalkback->ClearValue();
  fListenback->ClearValue();
}

void TalkbackOutput::DetachNames() {
  for (Value** v : {&fOutputNameValue, &fMixNameValue}) {
    if (*v) (*v)->RemoveListener(this);
    *v = nullptr;
  }
}

void TalkbackOutput::SetOutput(Device* device, uint32_t n) {
  if (!device) return;
  // 1.
  fOutputNameValue = device->GetOutputStripValue(n, kOutput, kOutputName, 0);
  if (fOutputNameValue) {
    fOutputNameValue->AddListener(this);
    fOutputName = fOutputNameValue->GetText();
  }
  // 2. The mix that feeds the output; of several, the last.
  if (Value* assign = device->GetOutputStripValue(n, kOutput, kOutputAssignID, 0)) {
    const uint32_t a = PositionIndex(assign->GetPositionFromHardware());
    for (uint32_t i = 0; i < device->MixCount(); ++i) {
      const uint32_t bus = device->BusToMix(i);
      Value* busAssign = device->GetBusValue(bus, kMix, kBusAssign);
      if (!busAssign || PositionIndex(CurrentPosition(*busAssign)) != a) continue;
      Value* name = device->GetBusValue(bus, kMix, kBusName);
      if (!name) continue;
      if (fMixNameValue) fMixNameValue->RemoveListener(this);
      fMixNameValue = name;
      fMixNameValue->AddListener(this);
      fMixName = name->GetText();
    }
  }
  // 3.
  if (Value* v = device->GetOutputStripValue(n, kTalkbackSection, kTalkbackOutput, 0)) fTalkback->SetValue(v);
  if (Value* v = device->GetOutputStripValue(n, kTalkbackSection, kListenbackOutput, 0)) fListenback->SetValue(v);
  // 4.
  Invalidate();
}

void TalkbackOutput::TextChanged(Value* value, const UString& text) {
  if (!value) return;
  if (value == fOutputNameValue) fOutputName = text;
  else if (value == fMixNameValue) fMixName = text;
  else return;
  Invalidate();
}

void TalkbackOutput::PositionChanged(Value* value, float) {
  if (value && (value == fOutputNameValue || value == fMixNameValue)) TextChanged(value, value->GetText());
}

void TalkbackOutput::Draw(Orvanta::DrawingContext& context) {
  context.SetFont(1, 11, kBlack);
  Text(context, fOutputName, 1, Rect{2, 0, 94, 12});
  Text(context, fMixName, 1, Rect{97, 0, 86, 12});
}

// ------------------------------------------------------------ the dialog

TalkbackDialog::TalkbackDialog(Orvanta::View* host, PopupWindowClient* client)
    : PopupWindowFader(host, 303, 241),
      fClient(client),
      fWindowImage(GetUIImage(kTBWindowImage)),
      fListBoxImage(GetUIImage(kTBListBoxImage)) {
  SetFont(1, 11, kBlack);
  AddSubView(fClip, 27, 41);
  fClip.SetFrameSize(244, 151);
  fClip.SetVisible(true);
  fClip.AddSubView(fList, 0, 6);
  fList.SetFrameSize(244, 151);
  fList.SetVisible(true);
  fScrollBar = std::make_unique<WhiteScrollBarOld>(this);
  AddSubView(*fScrollBar, 271, 40);
  fScrollBar->SetLength(153);
  fScrollBar->SetVisible(true);
  fDone = std::make_unique<OSButtonPopupDone>();
  fDone->SetClient(this);
  AddSubView(*fDone, 224, 205);
  fDone->SetVisible(true);
}

TalkbackDialog::~TalkbackDialog() {
  DetachFromMixes();
  ClearOutputList();
  fList.RemoveFromSuperView();
  fClip.RemoveFromSuperView();
  fDone.reset();
  fScrollBar.reset();
}

void TalkbackDialog::Bind(Device* device) {
  DetachFromMixes();
  ClearOutputList();
  SetDevice(device);
  if (!fDevice) return;
  BuildOutputList();
  AttachToMixes();
}

void TalkbackDialog::BuildOutputList() {
  if (!fDevice) return;
  // 1.
  const uint32_t rows = fDevice->GetCoreDevice() ? fDevice->OutputStripCount() : 0;
  if (rows == 0) {
    fList.SetVisible(false);
    return;
  }
  // 2.
  fList.SetFrameSize(244, kRowPitch * static_cast<float>(rows));
  fList.SetVisible(true);
  // 3.
  float y = 0;
  for (uint32_t i = 0; i < rows; ++i) {
    auto row = std::make_unique<TalkbackOutput>();
    fList.AddSubView(*row, 0, y);
    row->SetVisible(true);
    row->SetOutput(fDevice, i);
    fRows.push_back(std::move(row));
    y += kRowPitch;
  }
  // 4.
  const bool scrolls = rows > static_cast<uint32_t>(kVisibleRows);
  fScrollBar->fThumbShown = scrolls ? 1 : 0;
  fScrollBar->fFirst->fEnabled = scrolls ? 1 : 0;
  fScrollBar->fSecond->fEnabled = scrolls ? 1 : 0;
  fScrollBar->fFirst->Invalidate();
  fScrollBar->fSecond->Invalidate();
  fScrollBar->fPage = kVisibleRows;
  fScrollBar->fMaximum = rows > static_cast<uint32_t>(kVisibleRows) ? rows - kVisibleRows : 0;
  if (fScrollBar->fMode != kScrollDragging) {
    fScrollBar->fValue = 0;
    fScrollBar->ShowValue(0);
    fScrollBar->Invalidate();
  }
  // 5.
  fList.SetFrameOrigin(0, 6);
}

void TalkbackDialog::ClearOutputList() {
  for (auto& row : fRows) {
    row->DetachNames();
    row->RemoveFromSuperView();
  }
  fRows.clear();
}

void TalkbackDialog::AttachToMixes() {
  if (!fDevice) return;
  const uint32_t n = std::min<uint32_t>(fDevice->BusCount(), kWatchedMixes);
  for (uint32_t i = 0; i < n; ++i) {
    if (fWatched[i]) fWatched[i]->RemoveListener(this);
    fWatched[i] = fDevice->GetBusValue(i, kMix, kBusAssign);
    if (fWatched[i]) fWatched[i]->AddListener(this);
  }
}

void TalkbackDialog::DetachFromMixes() {
  for (Value*& v : fWatched) {
    if (v) v->RemoveListener(this);
    v = nullptr;
  }
}

void TalkbackDialog::PositionChanged(Value* value, float) {
  if (!value) return;
  for (Value* w : fWatched) {
    if (w != value) continue;
    ClearOutputList();
    if (fDevice) BuildOutputList();
    return;
  }
}

bool TalkbackDialog::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureFocus ||
         feature == Orvanta::kFeatureNewBuffer;
}

void TalkbackDialog::Draw(Orvanta::DrawingContext& context) {
  if (fWindowImage) context.DrawImage(*fWindowImage, Point{0, 0});
  if (fListBoxImage) context.DrawImage(*fListBoxImage, Point{18, 19});
  context.SetFont(1, 11, kBlack);
  Text(context, Orvanta::GetLocalizedString("Output"), 1, Rect{29, 24, 94, 10});
  Text(context, Orvanta::GetLocalizedString("Bus"), 1, Rect{124, 24, 86, 10});
  Text(context, Orvanta::GetLocalizedString("Talk"), 2, Rect{201, 24, 29, 10});
  Text(context, Orvanta::GetLocalizedString("Listen"), 2, Rect{231, 24, 38, 10});
}

void TalkbackDialog::Close() {
  if (fClient) fClient->PopupClosed(this, false);
}

bool TalkbackDialog::KeyDown(const UString&, int, char keyCode) {
  if (keyCode == 13 || keyCode == 27) Close();
  return true;
}

void TalkbackDialog::ButtonClicked(OSButton* button, int) {
  if (button == fDone.get()) Close();
  Invalidate();
}

void TalkbackDialog::ScrollBarValueChanged(ScrollBarBaseOld*, uint32_t value) {
  fList.SetFrameOrigin(0, 6 - kRowPitch * static_cast<float>(value));
}

void TalkbackDialog::ScrollBarTracking(ScrollBarBaseOld*, double fraction) {
  const double rows = static_cast<double>(fRows.size());
  fList.SetFrameOrigin(0, static_cast<float>(6 - std::floor((rows - kVisibleRows) * fraction * kRowPitch)));
}
