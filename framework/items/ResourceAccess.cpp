#include "framework/items/ResourceAccess.h"

#include <algorithm>

#include "framework/items/FileContents.h"

#include "platform/win32/locale.h"
#include "platform/win32/shell.h"

namespace Orvanta {

namespace {

constexpr size_t kFolderPathUnits = 1024;

UString FolderFromCode(const LanguageCode& code, bool withRegion) {
  UString name;
  if (code.fCode[0] == 0 || code.fCode[1] == 0) return name;
  name += static_cast<char16_t>(static_cast<unsigned char>(code.fCode[0]));
  name += static_cast<char16_t>(static_cast<unsigned char>(code.fCode[1]));
  if (withRegion && code.fCode[2] != 0 && code.fCode[3] != 0) {
    name += u'_';
    name += static_cast<char16_t>(static_cast<unsigned char>(code.fCode[2]));
    name += static_cast<char16_t>(static_cast<unsigned char>(code.fCode[3]));
  }
  return name;
}

}  // namespace

LanguageCode::LanguageCode(const char* text) {
  for (int at = 0; at < 4 && text && text[at] != 0; ++at) fCode[at] = text[at];
}

ResourceAccess& ResourceAccess::Instance() {
  static ResourceAccess instance;
  return instance;
}

void ResourceAccess::Initialize(const UString& productName) {
  fProductName = productName;
  fResourcesFolder = FileSpecification();
  WCHAR path[kFolderPathUnits] = {};
  HRESULT result = SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_DEFAULT, path);
  if (FAILED(result)) result = SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_DEFAULT, path);
  if (FAILED(result)) return;
  path[kFolderPathUnits - 1] = 0;
  fResourcesFolder = FileSpecification(UString(path) + UString(u"\\ZARN\\") + productName + UString(u"\\Resources"));
}

void ResourceAccess::SetLanguage(const LanguageCode& code) {
  fSearchList.clear();
  fSearchList.push_back(fResourcesFolder);
  AddLanguage(code);
  AddLanguage(LanguageCode("enUS"));
  AddLanguageFolder(UString(u"English"));
}

bool ResourceAccess::AddLanguageFolder(const UString& name) {
  FileSpecification folder(fResourcesFolder, name + UString(u".lproj"));
  if (fResourcesFolder.GetVolume().IsEmpty() || !folder.IsFolder()) return false;
  for (const FileSpecification& known : fSearchList)
    if (known == folder) return true;
  fSearchList.push_back(folder);
  return true;
}

void ResourceAccess::AddLanguage(const LanguageCode& code) {
  AddLanguageFolder(FolderFromCode(code, true));
  AddLanguageFolder(FolderFromCode(code, false));
}

FileSpecification ResourceAccess::FindResource(const UString& name, const UString& extension,
                                               const UString& subFolder) const {
  UString fileName = name + UString(u".") + extension;
  for (const FileSpecification& folder : fSearchList) {
    if (folder.GetVolume().IsEmpty()) continue;
    FileSpecification where = folder;
    if (!subFolder.IsEmpty()) {
      where = FileSpecification(folder, subFolder);
      if (!where.IsFolder()) continue;
    }
    FileSpecification file(where, fileName);
    if (file.Exists() && !file.IsFolder()) return file;
  }
  return FileSpecification();
}

FileSpecification ResourceAccess::FindLanguageResource(const UString& name, const UString& extension,
                                                       const UString& subFolder) const {
  UString fileName = name + UString(u".") + extension;
  auto lookIn = [&](const FileSpecification& folder) {
    if (folder.GetVolume().IsEmpty()) return FileSpecification();
    FileSpecification where = folder;
    if (!subFolder.IsEmpty()) {
      where = FileSpecification(folder, subFolder);
      if (!where.IsFolder()) return FileSpecification();
    }
    FileSpecification file(where, fileName);
    return file.Exists() && !file.IsFolder() ? file : FileSpecification();
  };
  for (const FileSpecification& folder : fSearchList) {
    if (folder == fResourcesFolder) continue;
    FileSpecification file = lookIn(folder);
    if (!file.IsEmpty()) return file;
  }
  return lookIn(fResourcesFolder);
}

std::vector<uint8_t>& ResourceAccess::LoadResourceFile(std::vector<uint8_t>& out, const UString& name,
                                                       const UString& extension, size_t maximumBytes,
                                                       const UString& subFolder) {
  out.clear();
  FileSpecification file = Instance().FindLanguageResource(name, extension, subFolder);
  if (file.IsEmpty()) return out;
  FileContents contents(file);
  const size_t size = std::min(contents.GetSize(), maximumBytes);
  if (contents.GetData() && size > 0) out.assign(contents.GetData(), contents.GetData() + size);
  return out;
}

FileSpecification ResourceAccess::GetResourcesFolder() const {
  return fSearchList.empty() ? FileSpecification() : fSearchList.front();
}

LanguageCode ResourceAccess::LanguageCodeOf(LANGID language) {
  LCID locale = MAKELCID(language, SORT_DEFAULT);
  char languageName[3] = {};
  char countryName[3] = {};
  if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, languageName, 3) == 0 ||
      GetLocaleInfoA(locale, LOCALE_SISO3166CTRYNAME, countryName, 3) == 0)
    return LanguageCode();
  LanguageCode code;
  code.fCode[0] = languageName[0];
  code.fCode[1] = languageName[1];
  code.fCode[2] = countryName[0];
  code.fCode[3] = countryName[0] != 0 ? countryName[1] : 0;
  return code;
}

LanguageCode ResourceAccess::UserLanguageCode() { return LanguageCodeOf(GetUserDefaultUILanguage()); }

}  // namespace Orvanta
