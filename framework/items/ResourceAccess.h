// ResourceAccess: the process-wide locator of a program's installed
// resources: its Resources folder, the ".lproj" language folders to search
// and the product folder name that also names the preferences folder.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // The first file `name`.`extension` in the language folders, then in the
  // Resources folder (within `subFolder` when one is given); empty when
  // none has it.
  FileSpecification FindLanguageResource(const UString& name, const UString& extension,
                                         const UString& subFolder = UString()) const;
  // The bytes of the file FindLanguageResource finds, at most
  // `maximumBytes` of them from its start, into `out` (emptied first);
  // `out` stays empty when the file is missing or cannot be read.
  static std::vector<uint8_t>& LoadResourceFile(std::vector<uint8_t>& out, const UString& name,
                                                const UString& extension, size_t maximumBytes = 0x7FFFFFFF,
                                                const UString& subFolder = UString());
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
