#include "mixer/model/services/BusNames.h"

#include "framework/core/NumberTexts.h"
#include "framework/items/LocalizedString.h"

namespace {

UString NumberedName(const char* word, uint32_t index) {
  UString name = Orvanta::GetLocalizedString(word);
  name += UString(u" ");
  name += Orvanta::IntToUString(int32_t(index + 1));
  return name;
}

}  // namespace

UString BusNames::MakeDefaultName(uint32_t b) { return NumberedName("Mix", b); }

UString BusNames::MakeDefaultBusName(uint32_t m) { return NumberedName("Bus", m); }
