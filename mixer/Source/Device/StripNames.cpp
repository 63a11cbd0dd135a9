#include "mixer/Source/Device/StripNames.h"

#include <cmath>

#include "framework/core/NumberTexts.h"
#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

namespace {

UString Text(const char* bytes) { return UString(bytes, UString::kASCII); }

// Channel numbers are small; anything a Value might hold converts without
// overflow.
int32_t ToInt(float value) {
  if (!(value > -2147483648.0f)) return value < 0.0f ? INT32_MIN : 0;
  if (!(value < 2147483648.0f)) return INT32_MAX;
  return int32_t(value);
}

uint32_t ToUnsigned(float value) {
  if (!(value > 0.0f)) return 0;
  if (!(value < 4294967296.0f)) return UINT32_MAX;
  return uint32_t(value);
}

// The localized word of a prefix, followed by ": "; empty for prefix kind 0.
UString Prefix(int prefix, const char* longWord, const char* shortWord) {
  if (prefix != 1 && prefix != 2) return UString();
  return Orvanta::GetLocalizedString(prefix == 1 ? longWord : shortWord) + Text(": ");
}

struct NameParams {
  uint32_t stereo;  // 0 on the output side, which has no mono strips
  uint32_t longName;
  uint32_t defaultName;
  uint32_t category;
  uint32_t number;
};
constexpr NameParams kInputParams = {kInputIsStereoPair, kInputLongName, kInputDefaultName,
                                     kInputCategoryName, kInputIDName};
constexpr NameParams kOutputParams = {0, kOutputLongName, kOutputDefaultName,
                                      kOutputCategoryName, kOutputIDName};

Value* StripValue(Device* device, bool output, uint32_t position, uint32_t parameter,
                  uint32_t side) {
  return output ? device->GetOutputStripValue(position, 0, parameter, side)
                : device->GetInputStripValue(position, 0, parameter, side);
}

// True when the device has a core device whose map of that side shows a
// strip at `position`.
bool HasStrip(Device* device, uint32_t position, bool output) {
  if (!device || !device->GetCoreDevice()) return false;
  CoreDevice* core = device->GetCoreDevice();
  ChannelStripMap& map = output ? core->OutputStripMap() : core->InputStripMap();
  return position < map.VisibleStripCount();
}

// The name of a stereo strip: its category and numbers while both channels
// carry their default names, else the first channel's name.
void PairStripName(Device* device, bool output, uint32_t position, int style,
                   const UString& prefix, UString& name) {
  const NameParams& p = output ? kOutputParams : kInputParams;
  UString l0, l1, d0, d1, range;
  Value* long0 = StripValue(device, output, position, p.longName, 0);
  Value* long1 = StripValue(device, output, position, p.longName, 1);
  if (long0 && long1) {
    l0 = long0->GetText();
    l1 = long1->GetText();
  }
  Value* default0 = StripValue(device, output, position, p.defaultName, 0);
  Value* default1 = StripValue(device, output, position, p.defaultName, 1);
  if (default0 && default1) {
    d0 = default0->GetText();
    d1 = default1->GetText();
  }
  Value* number0 = StripValue(device, output, position, p.number, 0);
  Value* number1 = StripValue(device, output, position, p.number, 1);
  const bool haveNumbers = number0 && number1;
  if (haveNumbers) {
    range = Orvanta::IntToUString(ToInt(number0->GetValue())) + Text("-") +
            Orvanta::IntToUString(ToInt(number1->GetValue()));
  }
  name += prefix;
  if (l0 == d0 && l1 == d1) {
    Value* category = StripValue(device, output, position, p.category, 0);
    if (category && haveNumbers) {
      name += category->GetText();
      if (style == 1 || style == 2) name += Text(" ") + range;
    }
  } else {
    name += l0;
    // Without numbers there is nothing to add, not even the blank.
    if (style == 2 && haveNumbers) name += Text(" ") + range;
  }
}

// Binds `control` to a Value that exists and stores it in `out`.
void Bind(Value* value, Value*& out, UIControl* control) {
  if (!value) return;
  out = value;
  value->AddListener(control);
}

}  // namespace

void ChannelStripMap::InputStripName(Device* device, uint32_t position, int style, int prefix,
                                     UString& name) {
  name.clear();
  if (!HasStrip(device, position, false)) return;
  Value* stereo = device->GetInputStripValue(position, 0, kInputIsStereoPair, 0);
  if (!stereo || stereo->GetValue() == 0.0f) {
    name += Prefix(prefix, "Input", "In");
    if (Value* longName = device->GetInputStripValue(position, 0, kInputLongName, 0))
      name += longName->GetText();
    return;
  }
  PairStripName(device, false, position, style, Prefix(prefix, "Inputs", "Ins"), name);
}

void ChannelStripMap::OutputStripName(Device* device, uint32_t position, int style,
                                      int prefix, UString& name) {
  name.clear();
  if (!HasStrip(device, position, true)) return;
  PairStripName(device, true, position, style, Prefix(prefix, "Outputs", "Outs"), name);
}

void ChannelStripMap::StripName(Device* device, uint32_t position, bool output,
                                UString& name) {
  name.clear();
  if (!HasStrip(device, position, output)) return;
  const NameParams& p = output ? kOutputParams : kInputParams;
  bool pair = true;
  if (!output) {
    Value* stereo = device->GetInputStripValue(position, 0, kInputIsStereoPair, 0);
    pair = stereo && stereo->GetValue() != 0.0f;
  }
  const UString word =
      Orvanta::GetLocalizedString(output ? "Outputs" : pair ? "Inputs" : "Input");
  Value* category = StripValue(device, output, position, p.category, 0);
  Value* number0 = StripValue(device, output, position, p.number, 0);
  Value* number1 = StripValue(device, output, position, p.number, 1);
  if (!category || !number0) return;
  if (pair && !number1) return;
  name = category->GetText() + Text(" ") + word + Text(" ") +
         Orvanta::IntToUString(ToInt(number0->GetValue()));
  if (pair) name += Text("-") + Orvanta::IntToUString(ToInt(number1->GetValue()));
}

void RemoveOpticalWord(UString& name) {
  const int at = name.Find(Text("Optical"));
  if (at >= 0) name.erase(size_t(at), 8);
}

void CombinePairName(const UString& left, const UString& right, const UString& leftSuffix,
                     const UString& rightSuffix, UString& name) {
  UString result = left;
  if (left == right) {
    result += Text(" ") + (leftSuffix.IsEmpty() ? Text("L") : leftSuffix) + Text("-") +
              (rightSuffix.IsEmpty() ? Text("R") : rightSuffix);
  } else {
    result += Text(" ") + leftSuffix + Text(" - ") + right + Text(" ") + rightSuffix;
  }
  name = result;
}

void BindStripNameValues(Device* device, uint32_t position, bool output, Value*& first,
                         Value*& second, UIControl* control) {
  if (!device || !device->GetCoreDevice()) return;
  CoreDevice* core = device->GetCoreDevice();
  if (output) {
    const uint32_t c = core->OutputStripMap().FirstChannelOfStrip(position);
    if (c == ChannelStripMap::kNone) return;
    Bind(device->GetOutputValue(c, 0, kOutputLongName), first, control);
    Bind(device->GetOutputValue(c + 1, 0, kOutputLongName), second, control);
  } else {
    ChannelStripMap& map = core->InputStripMap();
    const uint32_t c = map.FirstChannelOfStrip(position);
    if (c == ChannelStripMap::kNone) return;
    Bind(device->GetInputValue(c, 0, kInputLongName), first, control);
    if (map.IsStereoStrip(c)) Bind(device->GetInputValue(c + 1, 0, kInputLongName), second, control);
  }
}

void BindActivePairNameValues(Device* device, Value*& first, Value*& second,
                              UIControl* control) {
  if (!device) return;
  Value* active = device->GetDeviceValue(kActiveIOID);
  if (!active) return;
  const uint32_t n = ToUnsigned(active->GetValue());
  const uint32_t c = (n & 0xFF) & ~1u;
  if (((n >> 8) & 0xFF) == 0xFF) {
    Bind(device->GetOutputValue(c, 0, kOutputLongName), first, control);
    Bind(device->GetOutputValue(c + 1, 0, kOutputLongName), second, control);
  } else {
    Bind(device->GetInputValue(c, 0, kInputLongName), first, control);
    Bind(device->GetInputValue(c + 1, 0, kInputLongName), second, control);
  }
}

void BindStripValuePair(Device* device, Value*& first, Value*& second, UIControl* control) {
  if (!device) return;
  if (device->HasCapability(6)) {
    BindActivePairNameValues(device, first, second, control);
    return;
  }
  device->ScopeInputValues(&first, &second);
  if (first) first->AddListener(control);
  if (second && second != first) second->AddListener(control);
}

StripValuePair& StripValuePair::Set(StripValuePair& record, float coordinate, int32_t number) {
  record.fCoordinate = coordinate;
  record.fNumber = number;
  return record;
}
