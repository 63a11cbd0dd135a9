// CoreDeviceSL: channel names. The card's driver names each channel after
// the bank of the attached interface that carries it; these turn the names
// into the name Values of the card's model (long, default, short, category,
// number and pair names), name the interface of an input when several are
// attached, and build a mix's name from its output pair. They run at
// construction and on every refresh, so a change of the interfaces or of
// their bank formats renames the strips.
#include <string>
#include <vector>

#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/Source/Device/DriverCallSupport.h"
#include "mixer/Source/Device/StripNames.h"
#include "mixer/analysis/ShortText.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

using driver_call::SetAndAnnounce;

namespace {

// Searched in this order: the first that occurs wins, so "ADAT-B" is found
// before "ADAT".
const std::vector<UString>& BankWords() {
  static const std::vector<UString> words = {
      UString(u"Analog"), UString(u"ADAT-A"), UString(u"ADAT-B"),   UString(u"ADAT-C"),  UString(u"ADAT"),
      UString(u"TDIF-A"), UString(u"TDIF-B"), UString(u"TDIF-C"),   UString(u"TDIF"),    UString(u"SPDIF"),
      UString(u"TOS-Link"), UString(u"AES/EBU"), UString(u"AES-EBU")};
  return words;
}

UString Decimal(uint32_t n) {
  const std::string digits = std::to_string(n);
  return UString(digits.c_str(), UString::kASCII);
}

// Text Values change without undo or hardware traffic, but every listener,
// OSC client and surface sees the new text.
void WriteText(Value* value, const UString& text) {
  if (!value) return;
  value->SetStringSilently(text);
  value->Broadcast();
}

UString Abbreviated(const UString& name, const UString& suffix, int32_t width) {
  UString out;
  analysis::AbbreviateNamePair(out, name, suffix, width);
  return out;
}

struct ChannelNameRecord {
  UString s0, s1, s2, s3, s4;
  bool flag = false;
};

}  // namespace

bool CoreDeviceSL::FindBankWord(const UString& name, UString& bank) {
  for (const UString& word : BankWords())
    if (name.Find(word) >= 0) {
      bank = word;
      return true;
    }
  return false;
}

void CoreDeviceSL::RebuildChannelNames() {
  if (!fDevice) return;
  const uint32_t inputs = std::min(fDevice->InputChannelCount(), kChannels);
  const uint32_t outputs = std::min(fDevice->OutputChannelCount(), kChannels);
  std::vector<ChannelNameRecord> in(inputs);
  for (uint32_t i = 0; i < inputs; ++i) {
    ChannelNameRecord& r = in[i];
    r.s2 = fBridge->GetInputChannelName(i);
    r.s4 = Decimal(ChannelNumberInBank(i) + 1);
    FindBankWord(r.s2, r.s3);
    r.s1 = r.s3 + UString(u" ") + r.s4;
    RemoveOpticalWord(r.s1);
    RemoveOpticalWord(r.s3);
  }
  for (uint32_t i = 0; i < inputs; ++i) {
    const ChannelNameRecord& r = in[i];
    WriteText(Find(kInputProperty, i, kInput, kInputLongName), r.s1);
    WriteText(Find(kInputProperty, i, kInput, kInputDefaultName), r.s1);
    WriteText(Find(kInputProperty, i, kInput, kInputShort8CharName), Abbreviated(r.s3, r.s4, 8));
    WriteText(Find(kInputProperty, i, kInput, kInputShort4CharName), Abbreviated(r.s3, r.s4, 4));
  }
  const uint32_t interfaces = CountPresentInterfaces();
  for (uint32_t i = 0; i < inputs; ++i) {
    if (fInputStrips.EnabledChannelPosition(i) == ChannelStripMap::kNone) continue;
    const UString text = interfaces > 1 ? fBridge->GetInterfaceSlotName(i / kSlotChannels) : UString();
    WriteText(Find(kInputProperty, i, kInput, kInputSlotNameParam), text);
  }
  std::vector<ChannelNameRecord> out(outputs);
  for (uint32_t j = 0; j < outputs; ++j) {
    ChannelNameRecord& r = out[j];
    r.s3 = fBridge->GetOutputChannelName(j);
    r.s4 = Decimal(ChannelNumberInBank(j) + 1);
    r.s0 = r.s3 + UString(u" ") + r.s4;
    r.s1 = r.s0;
    RemoveOpticalWord(r.s0);
    RemoveOpticalWord(r.s1);
    RemoveOpticalWord(r.s3);
  }
  for (uint32_t j = 0; j < outputs; ++j) {
    const ChannelNameRecord& r = out[j];
    WriteText(Find(kOutputProperty, j, kOutput, kOutputLongName), r.s0);
    WriteText(Find(kOutputProperty, j, kOutput, kOutputDefaultName), r.s1);
    WriteText(Find(kOutputProperty, j, kOutput, kOutputShort8CharName), Abbreviated(r.s3, r.s4, 8));
    WriteText(Find(kOutputProperty, j, kOutput, kOutputShort4CharName), Abbreviated(r.s3, r.s4, 4));
  }
  for (uint32_t j = 0; j + 1 < outputs; j += 2) {
    UString pair;
    CombinePairName(out[j].s3, out[j + 1].s3, out[j].s4, out[j + 1].s4, pair);
    WriteText(Find(kOutputProperty, j, kOutput, kOutputName), pair);
    WriteText(Find(kOutputProperty, j + 1, kOutput, kOutputName), pair);
  }
}

void CoreDeviceSL::RefreshCategoryNames() {
  if (!fDevice) return;
  // An input whose name holds no bank word keeps the previous one's category.
  UString category;
  const uint32_t inputs = std::min(fDevice->InputChannelCount(), kChannels);
  for (uint32_t i = 0; i < inputs; ++i) {
    FindBankWord(fBridge->GetInputChannelName(i), category);
    SetAndAnnounce(Find(kInputProperty, i, kInput, kInputIDName), float(ChannelNumberInBank(i) + 1));
    WriteText(Find(kInputProperty, i, kInput, kInputCategoryName), category);
  }
  const uint32_t outputs = std::min(fOutputStrips.EnabledChannelCount(), kChannels);
  for (uint32_t j = 0; j < outputs; ++j) {
    const UString name = fBridge->GetOutputChannelName(j);
    SetAndAnnounce(Find(kOutputProperty, j, kOutput, kOutputIDName), float(ChannelNumberInBank(j) + 1));
    WriteText(Find(kOutputProperty, j, kOutput, kOutputCategoryName), name);
  }
}

void CoreDeviceSL::MixOutputName(uint32_t mix, UString& text) {
  // The number of output strips: the strip of the last output plus one.
  const uint32_t strips = fOutputStrips.StripOfChannel(kChannels - 1) + 1;
  if (mix >= strips || mix >= kMixes) return;
  text = fBridge->GetOutputChannelName(2 * mix);
  const uint32_t n = ChannelNumberInBank(2 * mix);
  const uint32_t live = LiveInputCount(2 * mix);
  text += UString(u" ") + Decimal(n + 1) + UString(u"-") + Decimal(n + 2);
  if (live == 0) return;
  text += UString(u" (") + Decimal(live) + UString(live == 1 ? u" input enabled)" : u" inputs enabled)");
}
