#include "mixer/strips/MixesUITavrikmk3.h"

#include <algorithm>

#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/strips/MixMasterUITavrikmk3.h"
#include "mixer/strips/MixUITavrikmk3.h"
#include "mixer/strips/StripPreferences.h"

namespace {
const char16_t kFirstInputKey[] = u"ConsoleWindowFirstInput";

uint32_t BarLength(int strips) { return static_cast<uint32_t>(std::max(0, 82 * (strips - 1) - 1)); }
}  // namespace

MixesUITavrikmk3::MixesUITavrikmk3(Orvanta::RequestHandler* next, Device* device, int stripCount)
    : fDevice(device), fStripCount(std::max(1, stripCount)), fColumnCount(fStripCount - 1) {
  SetNextHandler(next);
  SetFrameSize(82.0f * fStripCount, 363);
  if (fDevice) fDeviceUID = fDevice->GetUID();
  // A stored first input is held to the inputs there are: a negative one
  // would reach the Device getters as a huge strip number.
  const int32_t stored = ReadStripPreference(fDeviceUID, UString(kFirstInputKey), 0);
  const int64_t total = TotalInputs();
  const int64_t maxFirst = total - std::min<int64_t>(total, fColumnCount);
  fFirstInput = static_cast<int>(std::clamp<int64_t>(stored, 0, maxFirst));
  if (fDevice) {
    fActiveBusValue = fDevice->GetDeviceValue(kActiveBus);
    if (fActiveBusValue) {
      fActiveBusValue->AddListener(this);
      fActiveBus = PositionIndex(CurrentPosition(*fActiveBusValue));
    }
  }
  for (int i = 0; i < kColumns; ++i) {
    auto column = std::make_unique<MixUITavrikmk3>(this, fDevice);
    AddSubView(*column, 82.0f * i, 0);
    column->SetVisible(false);
    fColumns.push_back(std::move(column));
  }
  fMaster = std::make_unique<MixMasterUITavrikmk3>(this, fDevice);
  AddSubView(*fMaster, 0, 0);
  fMaster->SetVisible(true);
  fScrollBar = std::make_unique<ScrollBarOld>(this);
  fScrollBar->SetLength(BarLength(fStripCount));
  AddSubView(*fScrollBar, 0, 349);
  fScrollBar->SetVisible(BarLength(fStripCount) >= 80);
}

MixesUITavrikmk3::~MixesUITavrikmk3() {
  for (auto& column : fColumns) column->Unbind();
  fMaster->Unbind();
  fColumns.clear();
  fMaster.reset();
  if (fActiveBusValue) fActiveBusValue->RemoveListener(this);
  fActiveBusValue = nullptr;
  WriteStripPreference(fDeviceUID, UString(kFirstInputKey), fFirstInput);
  fScrollBar.reset();
}

uint32_t MixesUITavrikmk3::TotalInputs() {
  if (!fDevice || !fDevice->GetCoreDevice()) return 0;
  return fDevice->InputStripCount();
}

void MixesUITavrikmk3::SetStripCount(int count) {
  fStripCount = std::clamp(count, 1, kColumns + 1);
  fColumnCount = fStripCount - 1;
  fScrollBar->SetLength(BarLength(fStripCount));
  SetFrameSize(82.0f * fStripCount, 363);
  Refresh();
}

void MixesUITavrikmk3::Refresh() {
  if (!fDevice) return;
  // 1. What fits.
  const int total = static_cast<int>(std::min<uint32_t>(TotalInputs(), 0x7FFFFFFF));
  const int shown = std::min({total, fColumnCount, kColumns});
  if (fFirstInput + shown >= total) fFirstInput = total - shown;
  fFirstInput = std::max(0, fFirstInput);
  fShown = shown;
  // 2, 3. Columns and master.
  for (int i = 0; i < kColumns; ++i) fColumns[i]->SetVisible(i < shown);
  for (auto& column : fColumns) column->Unbind();
  fMaster->Unbind();
  for (int k = 0; k < shown; ++k) fColumns[k]->Bind(fActiveBus, static_cast<uint32_t>(fFirstInput + k));
  fMaster->Bind(fActiveBus);
  fMaster->SetFrameOrigin(82.0f * shown, 0);
  // 4. The bar.
  const int range = total - shown;
  const bool scrolls = range != 0;
  fScrollBar->SetEnabled(scrolls);
  fScrollBar->fFirst->fEnabled = scrolls;
  fScrollBar->fSecond->fEnabled = scrolls;
  fScrollBar->fFirst->Invalidate();
  fScrollBar->fSecond->Invalidate();
  fScrollBar->fPage = static_cast<uint32_t>(shown);
  fScrollBar->fMaximum = static_cast<uint32_t>(range);
  if (fScrollBar->fMode == kScrollDragging) return;
  fScrollBar->fValue = static_cast<uint32_t>(std::min(fFirstInput, range));
  fScrollBar->fThumbOffset =
      range == 0 ? 0 : static_cast<uint32_t>(uint64_t(fScrollBar->GetTravel()) * fScrollBar->fValue / uint32_t(range));
  fScrollBar->Invalidate();
}

void MixesUITavrikmk3::ScrollBarValueChanged(ScrollBarBaseOld*, uint32_t value) {
  fFirstInput = static_cast<int>(std::min<uint32_t>(value, 0x7FFFFFFF));
  Refresh();
}

void MixesUITavrikmk3::PositionChanged(Value* value, float position) {
  if (!value || value != fActiveBusValue) return;
  fActiveBus = PositionIndex(position);
  Refresh();
}
