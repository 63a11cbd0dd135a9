#include "framework/items/LocalizedString.h"

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/ResourceAccess.h"
#include "framework/items/UStringItem.h"
#include "platform/ui/drawn_texts.h"

namespace Orvanta {

namespace {

struct StringTable {
  std::shared_ptr<ContainerItem> fTable;
  bool fLoaded = false;
};

StringTable& Strings() {
  static StringTable table;
  return table;
}

}  // namespace

std::shared_ptr<ContainerItem> LoadLocalizableStrings(const UString& name, const UString& extension) {
  Strings().fTable = ReadItemFile(ResourceAccess::Instance().FindResource(name, extension));
  return Strings().fTable;
}

void ForgetLocalizableStrings() { Strings() = StringTable(); }

UString GetLocalizedString(const UString& key) {
  StringTable& strings = Strings();
  if (!strings.fLoaded) {
    LoadLocalizableStrings(UString(u"LocalizableStrings"), UString(u"xml"));
    strings.fLoaded = true;
  }
  if (!strings.fTable) return UString();
  std::shared_ptr<UStringItem> entry = strings.fTable->FindUString(key);
  if (entry) return entry->GetString();
  // Shown as it stands; the window layer keeps it so a window that draws
  // the bare key can be found.
  platform::ui::NoteUnresolvedStringKey(std::u16string_view(key.CStr(), key.Length()));
  return key;
}

UString GetLocalizedString(const char* key) { return GetLocalizedString(UString(key, UString::kASCII)); }

}  // namespace Orvanta
