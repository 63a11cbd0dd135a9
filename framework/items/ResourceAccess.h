// ResourceAccess: the process-wide locator of a program's installed
// resources: its Resources folder, the ".lproj" language folders to search
// and the product folder name that also names the preferences folder.
#pragma once

#include <vector>

#include "framework/core/FileSpecification.h"
#include "platform/win32/types.h"

namespace Orvanta {

// Two letters of the language name and two of the country name ("deDE"),
// or four zero bytes when unknown.
struct LanguageCode {
  LanguageCode() = default;
  // Up to four characters of a text; the rest stay zero.
  explicit LanguageCode(const char* text);
  bool IsKnown() const { return fCode[0] != 0; }

  char fCode[4] = {0, 0, 0, 0};
};

class ResourceAccess {
 public:
  static ResourceAccess& Instance();

  // The Resources folder of the installed product: the program files folder
  // (the 32-bit one when there is one), "ZARN", the product folder name,
  // "Resources".
  void Initialize(const UString& productName);
  // Search order: the Resources folder, the language-and-region folder, the
  // language folder, en_US, en, English; each only when present, once.
  void SetLanguage(const LanguageCode& code);
  // Appends the Resources folder's child `name`.lproj when it is a folder
  // (once); false when it is not there.
  bool AddLanguageFolder(const UString& name);
  // The language-and-region folder, then the language folder.
  void AddLanguage(const LanguageCode& code);
  // The first file `name`.`extension` in the search list (inside each
  // folder's `subFolder` when one is given); empty when none has it.
  FileSpecification FindResource(const UString& name, const UString& extension,
                                 const UString& subFolder = UString()) const;
  // The first folder of the search list, empty when there is none.
  FileSpecification GetResourcesFolder() const;
  UString GetProductName() const { return fProductName; }
  const std::vector<FileSpecification>& GetSearchList() const { return fSearchList; }

  // The code of a Windows language ID from the locale's ISO names; four
  // zero bytes when the locale does not know them.
  static LanguageCode LanguageCodeOf(LANGID language);
  // The code of the user's interface language.
  static LanguageCode UserLanguageCode();

 private:
  std::vector<FileSpecification> fSearchList;
  FileSpecification fResourcesFolder;
  UString fProductName;
};

}  // namespace Orvanta
