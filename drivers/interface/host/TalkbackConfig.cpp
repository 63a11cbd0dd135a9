#include "drivers/interface/host/TalkbackConfig.h"

#include "drivers/interface/host/AudioDevice.h"

TalkbackConfig::TalkbackConfig(AudioDevice& device) : fDevice(device) {
  fRecord.talkbackInput = TalkbackRecord::kNoInput;
  fRecord.listenbackInput = TalkbackRecord::kNoInput;
  fRecord.talkbackDimLevel = kMaxDimLevel;
  fRecord.listenbackDimLevel = kMaxDimLevel;
  Refresh();
}

void TalkbackConfig::Refresh() { fDevice.GetMonitorConfig(&fRecord); }

uint32_t TalkbackConfig::AdjustOutput(uint32_t output) {
  if (fDevice.OutputNumberingOffset(nullptr, output)) --output;
  return output;
}

uint32_t TalkbackConfig::GetTalkbackOutput(uint32_t output) {
  const uint32_t i = AdjustOutput(output);
  return i < TalkbackRecord::kOutputs ? fRecord.talkbackOutputs[i] : 0;
}

uint32_t TalkbackConfig::GetListenbackOutput(uint32_t output) {
  const uint32_t i = AdjustOutput(output);
  return i < TalkbackRecord::kOutputs ? fRecord.listenbackOutputs[i] : 0;
}

uint32_t TalkbackConfig::GetTalkbackLink() {
  fTalkbackLink = fDevice.GetTalkbackLink();
  return fTalkbackLink;
}

uint32_t TalkbackConfig::GetTalkback() { return fDevice.GetTalkback(nullptr); }
uint32_t TalkbackConfig::GetListenback() { return fDevice.GetListenback(nullptr); }
uint32_t TalkbackConfig::IsTalkbackSupported() { return fDevice.IsTalkbackSupported(nullptr); }
void TalkbackConfig::SetTalkback(bool on) { fDevice.SetTalkback(on); }
void TalkbackConfig::SetListenback(bool on) { fDevice.SetListenback(on); }
void TalkbackConfig::SetTalkbackLink(bool on) { fDevice.SetTalkbackLink(on); }

void TalkbackConfig::SetInput(uint32_t* field, uint32_t value, uint32_t* dirty) {
  if (value == *field) return;
  // A value that is no input still marks the record, so the next Apply
  // sends the record the model should have.
  *dirty = 1;
  if (value == TalkbackRecord::kNoInput || value < 32) *field = value;
}

void TalkbackConfig::SetTalkbackInput(uint32_t input) { SetInput(&fRecord.talkbackInput, input, &fDirty); }
void TalkbackConfig::SetListenbackInput(uint32_t input) { SetInput(&fRecord.listenbackInput, input, &fDirty); }

void TalkbackConfig::SetTalkbackDimLevel(uint32_t level) {
  if (level < 1 || level > kMaxDimLevel) level = 1;
  if (level == fRecord.talkbackDimLevel) return;
  fRecord.talkbackDimLevel = level;
  fDirty = 1;
}

void TalkbackConfig::SetListenbackDimLevel(uint32_t level) {
  if (level < 1 || level > kMaxDimLevel) level = kMaxDimLevel;
  if (level == fRecord.listenbackDimLevel) return;
  fRecord.listenbackDimLevel = level;
  fDirty = 1;
}

void TalkbackConfig::SetTalkbackOutput(uint32_t output, bool on) {
  const uint32_t i = AdjustOutput(output);
  if (i >= TalkbackRecord::kOutputs || fRecord.talkbackOutputs[i] == (on ? 1u : 0u)) return;
  fRecord.talkbackOutputs[i] = on ? 1 : 0;
  fDirty = 1;
}

void TalkbackConfig::SetListenbackOutput(uint32_t output, bool on) {
  const uint32_t i = AdjustOutput(output);
  if (i >= TalkbackRecord::kOutputs || fRecord.listenbackOutputs[i] == (on ? 1u : 0u)) return;
  fRecord.listenbackOutputs[i] = on ? 1 : 0;
  fDirty = 1;
}

void TalkbackConfig::Apply() {
  if (!fDirty || !fDevice.HasDriverModel()) return;
  fDevice.ApplyTalkbackConfig(fRecord);
  fDirty = 0;
}
