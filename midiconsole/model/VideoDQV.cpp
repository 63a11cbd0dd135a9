#include "midiconsole/model/VideoDQV.h"

#include <cstring>

#include "midiconsole/model/ProviderMessenger.h"

namespace {

using gsproperty::Key;

const std::vector<uint8_t> kReference = Key({0x02, 0x04});
const std::vector<uint8_t> kOverlay = Key({0x02, 0x00});
const std::vector<uint8_t> kDisplayList = Key({0x02, 0x01});
constexpr uint8_t kSourceAuto = 0x01, kFormatAuto = 0x02;

std::vector<uint8_t> UserTextKey(uint8_t n) { return Key({0x02, 0x03, n}); }

}  // namespace

VideoDQV::VideoDQV(MIDIMediatorDQV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

VideoDQV::~VideoDQV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

GSProperty* VideoDQV::Property(const std::vector<uint8_t>& key, size_t bytes) {
  GSProperty* property = fEngine->FindProperty(key);
  return property && property->value.size() >= bytes ? property : nullptr;
}

uint8_t VideoDQV::GetVideoSource() {
  if (fEngine->ValueByte(kReference, 0) & kSourceAuto) return kAuto;
  return fEngine->ValueByte(kReference, 1);
}

uint8_t VideoDQV::GetVideoFormat() {
  if (fEngine->ValueByte(kReference, 0) & kFormatAuto) return kAuto;
  return fEngine->ValueByte(kReference, 2);
}

void VideoDQV::SetAutoOr(uint8_t autoBit, size_t i, uint8_t value) {
  GSProperty* property = Property(kReference, value == kAuto ? 1 : i + 1);
  if (!property) return;
  uint8_t& flags = property->value[0];
  const uint8_t other = static_cast<uint8_t>((kSourceAuto | kFormatAuto) & ~autoBit);
  if (value == kAuto) {
    flags = static_cast<uint8_t>((flags & other) | autoBit);
  } else {
    flags &= other;
    property->value[i] = value;
  }
  fEngine->SendProperty(*property);
}

void VideoDQV::SetVideoSource(uint8_t source) { SetAutoOr(kSourceAuto, 1, source); }
void VideoDQV::SetVideoFormat(uint8_t format) { SetAutoOr(kFormatAuto, 2, format); }

uint8_t VideoDQV::GetOverlayFlags() { return fEngine->ValueByte(kOverlay, 0); }

void VideoDQV::SetOverlayEnabled(uint8_t on) {
  if (GSProperty* property = Property(kOverlay, 1)) {
    property->value[0] = on;
    fEngine->SendProperty(*property);
  }
}

uint8_t VideoDQV::GetTextHorizontalOffset() { return fEngine->ValueByte(kOverlay, 1); }
uint8_t VideoDQV::GetTextVerticalOffset() { return fEngine->ValueByte(kOverlay, 2); }

void VideoDQV::SetTextOffsets(uint8_t horizontal, uint8_t vertical) {
  if (GSProperty* property = Property(kOverlay, 3)) {
    property->value[1] = horizontal;
    property->value[2] = vertical;
    fEngine->SendProperty(*property);
  }
}

uint8_t VideoDQV::GetTextAttributes() { return fEngine->ValueByte(kOverlay, 3); }

void VideoDQV::SetTextAttributes(uint8_t attributes) {
  if (GSProperty* property = Property(kOverlay, 4)) {
    property->value[3] = attributes;
    fEngine->SendProperty(*property);
  }
}

uint8_t VideoDQV::GetDisplayItem(uint8_t position) {
  const GSProperty* property = Property(kDisplayList, 2u * position + 3);
  if (!property) return kNoItem;
  const size_t p = position;
  return (property->value[2 * p + 1] & 0x01) ? property->value[2 * p + 2] : kNoItem;
}

void VideoDQV::SetDisplayItem(uint8_t position, uint8_t item) {
  GSProperty* property = Property(kDisplayList, 2u * position + 3);
  if (!property) return;
  std::vector<uint8_t>& v = property->value;
  const size_t p = position;
  if (item == kNoItem) {
    v[2 * p + 1] = 0;
  } else {
    // An item shows in one position only.
    for (size_t q = 0; 2 * q + 2 < v.size(); ++q)
      if ((v[2 * q + 1] & 0x01) && v[2 * q + 2] == item) v[2 * q + 1] = 0;
    v[2 * p + 2] = item;
    v[2 * p + 1] = 1;
  }
  fEngine->SendProperty(*property);
}

void VideoDQV::GetUserText(uint8_t n, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  const GSProperty* property = fEngine->FindProperty(UserTextKey(n));
  if (!property) return;
  const size_t count = property->value.size() < size - 1 ? property->value.size() : size - 1;
  std::memcpy(buffer, property->value.data(), count);
  buffer[count] = 0;
}

void VideoDQV::SetUserText(uint8_t n, const char* text) {
  GSProperty* property = fEngine->FindProperty(UserTextKey(n));
  if (!property || !text) return;
  // The box fixes the text's length: padded with zero bytes, cut there. A
  // character outside 7 bits cannot travel in SysEx and shows as '?'.
  const size_t length = std::strlen(text);
  for (size_t k = 0; k < property->value.size(); ++k) {
    const uint8_t c = k < length ? static_cast<uint8_t>(text[k]) : 0;
    property->value[k] = c & 0x80 ? '?' : c;
  }
  fEngine->SendProperty(*property);
}

void VideoDQV::GSPropertyReceived(GSProperty* property) {
  const std::vector<uint8_t>& key = property->key;
  auto is = [&key](std::initializer_list<uint8_t> bytes) { return gsproperty::KeysEqual(key, Key(bytes)); };
  const bool userText = key.size() == 4 && key[0] == 0x02 && key[1] == 0x03 && key[2] != gsproperty::kSubscriptionByte &&
                        (key[3] & gsproperty::kTerminatorBit);
  if (is({0x02, 0x04}) || is({0x02, 0x00}) || is({0x02, 0x01}) || is({0x02, 0x01, 0x31}) || is({0x02, 0x01, 0x00}) ||
      is({0x02, 0x02}) || is({0x02, 0x02, 0x00}) || userText) {
    Message0<Listener> messenger(&Listener::VideoChanged);
    NotifyDependents(messenger);
  }
}
