#include "mixer/strips/ChannelStripScrollUIFX.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "framework/items/Preference.h"
#include "mixer/model/device/Device.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/OutputUITavrikmk3.h"
#include "mixer/strips/StripPreferences.h"

ChannelStripScrollUIFX::ChannelStripScrollUIFX(Orvanta::RequestHandler* next, Device* device, int visibleCount,
                                               bool outputs)
    : fDevice(device), fScrollBar(this), fVisibleCount(std::max(0, visibleCount)), fIsOutputs(outputs ? 1 : 0) {
  SetNextHandler(next);
  fPreferenceKey = UString(outputs ? u"ConsoleWindowFirstOutput" : u"ConsoleWindowFirstInput");
  if (fDevice) fPreferencePath = fDevice->GetUID();
  SetFrameSize(static_cast<float>(fVisibleCount) * kStripWidth, 363);
  // A stored first strip is held to the device's strips: a negative one
  // would become a huge strip number and a thumb off the bar.
  const int32_t stored = ReadStripPreference(fPreferencePath, fPreferenceKey, 0);
  fFirstStrip = std::clamp<int64_t>(stored, 0, std::max<int64_t>(0, int64_t(DeviceStripCount()) - 1));

  for (int i = 0; i < kStripViews; ++i) {
    std::unique_ptr<ChannelStripUI> strip;
    if (outputs) strip = std::make_unique<OutputUITavrikmk3>(this, fDevice);
    else strip = std::make_unique<InputUITavrikmk3>(this, fDevice);
    AddSubView(*strip, kStripWidth * static_cast<float>(i), 0);
    fStrips.push_back(std::move(strip));
  }
  fScrollBar.SetLength(static_cast<uint32_t>(fVisibleCount) * 82);
  AddSubView(fScrollBar, 0, 349);
  fScrollBar.SetVisible(fScrollBar.GetFrameSize().width > 0);
}

ChannelStripScrollUIFX::~ChannelStripScrollUIFX() {
  for (auto& strip : fStrips) strip->Unbind();
  fStrips.clear();
  WriteStripPreference(fPreferencePath, fPreferenceKey, fFirstStrip);
}

uint32_t ChannelStripScrollUIFX::DeviceStripCount() {
  if (!fDevice) return 0;
  return fIsOutputs ? fDevice->OutputStripCount() : fDevice->InputStripCount();
}

void ChannelStripScrollUIFX::SetVisibleCount(int count) {
  fVisibleCount = std::clamp(count, 0, kStripViews);
  fScrollBar.SetLength(static_cast<uint32_t>(fVisibleCount) * 82);
  SetFrameSize(static_cast<float>(fVisibleCount) * kStripWidth, 363);
  Rebind();
}

void ChannelStripScrollUIFX::Reveal(int strip) {
  if (strip < 0) return;
  if (strip < fFirstStrip) fFirstStrip = strip;
  else if (strip > fFirstStrip + fVisibleCount - 1) fFirstStrip = strip - fVisibleCount + 1;
  else return;
  Rebind();
}

void ChannelStripScrollUIFX::Rebind() {
  if (!fDevice) return;
  const int c = static_cast<int>(std::min<uint32_t>(DeviceStripCount(), 0x7FFFFFFF));
  const int count = std::min(c, fVisibleCount);
  const int maxFirst = c - count;
  if (fFirstStrip + count >= c) fFirstStrip = maxFirst;
  fFirstStrip = std::max(0, fFirstStrip);
  for (int j = 0; j < kStripViews; ++j) fStrips[j]->SetVisible(j < count);
  for (auto& strip : fStrips) strip->Unbind();
  for (int j = 0; j < count && j < kStripViews; ++j) {
    const uint32_t position = static_cast<uint32_t>(j + fFirstStrip);
    fStrips[j]->SetStrip(fIsOutputs ? fDevice->MapOutputIndex(position) : fDevice->MapInputIndex(position));
  }
  // The bar: nothing to scroll disables both arrows and parks the thumb.
  const bool scrolls = c != count;
  fScrollBar.fFirst->fEnabled = scrolls;
  fScrollBar.fSecond->fEnabled = scrolls;
  fScrollBar.fFirst->Invalidate();
  fScrollBar.fSecond->Invalidate();
  fScrollBar.fPage = static_cast<uint32_t>(count);
  fScrollBar.fMaximum = static_cast<uint32_t>(maxFirst);
  if (fScrollBar.fMode == kScrollDragging) return;
  fScrollBar.fValue = static_cast<uint32_t>(std::min(maxFirst, fFirstStrip));
  fScrollBar.fThumbOffset =
      maxFirst == 0 ? 0 : static_cast<uint32_t>(uint64_t(fScrollBar.GetTravel()) * fScrollBar.fValue / uint32_t(maxFirst));
  fScrollBar.Invalidate();
}

void ChannelStripScrollUIFX::SelectEQBand(int entry, int modifiers) {
  for (auto& strip : fStrips) strip->SelectEQBand(entry, modifiers);
  Rebind();
}

void ChannelStripScrollUIFX::SetEQScale(int index) {
  for (auto& strip : fStrips) strip->SetEQScale(index);
}

void ChannelStripScrollUIFX::SetConsole(ConsoleUI* console) {
  for (auto& strip : fStrips) strip->SetConsole(console);
}

void ChannelStripScrollUIFX::SetCompact(bool compact) {
  for (auto& strip : fStrips) strip->SetCompact(compact);
  Rebind();
}

void ChannelStripScrollUIFX::ScrollBarValueChanged(ScrollBarBaseOld*, uint32_t value) {
  fFirstStrip = static_cast<int>(std::min<uint32_t>(value, 0x7FFFFFFF));
  Rebind();
}
