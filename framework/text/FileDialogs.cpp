#include "framework/text/FileDialogs.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "framework/text/FileTypeFilter.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/messagebox.h"
#include "platform/win32/files.h"

namespace Orvanta {

namespace {

constexpr DWORD kFileBufferUnits = 1024;

// Writes to a temporary file beside the target and puts it in the target's
// place when destroyed in a good state, so that a save that fails half-way
// never leaves a half-written file where the old one was.
class ReplacingFileStream : public std::ofstream {
 public:
  explicit ReplacingFileStream(std::string hostPath)
      : fTarget(std::move(hostPath)), fTemporary(fTarget + ".saving") {
    open(fTemporary, std::ios::out | std::ios::binary | std::ios::trunc);
  }
  ~ReplacingFileStream() override {
    if (is_open()) close();
    if (fail() || std::rename(fTemporary.c_str(), fTarget.c_str()) != 0) std::remove(fTemporary.c_str());
  }

 private:
  std::string fTarget;
  std::string fTemporary;
};

OPENFILENAMEW PrepareRecord(const FileTypeFilter& filter, char16_t* file, char16_t* title, DWORD flags) {
  OPENFILENAMEW record{};
  record.lStructSize = sizeof(OPENFILENAMEW);
  record.lpstrFilter = filter.GetBuffer();
  record.nFilterIndex = 0;
  record.lpstrFile = file;
  record.nMaxFile = kFileBufferUnits;
  record.lpstrFileTitle = title;
  record.nMaxFileTitle = kFileBufferUnits;
  record.Flags = flags;
  return record;
}

}  // namespace

UString GetExtension(const UString& name) {
  size_t dot = name.Units().find_last_of(u'.');
  if (dot == std::u16string::npos) return UString();
  return name.Substring(dot + 1, UString::npos);
}

UString ReplaceExtension(const UString& name, const UString& extension) {
  UString result = name;
  size_t dot = name.Units().find_last_of(u'.');
  if (dot != std::u16string::npos) result.erase(dot);
  result += u'.';
  result += extension;
  return result;
}

bool ConfirmOverwrite(FileTypeFilter& filter, UString& path, int filterIndex) {
  FileSpecification location(path);
  UString name = location.GetName();
  UString extension = GetExtension(name);
  const std::vector<UString>& known = filter.GetExtensions();
  if (!known.empty() && std::find(known.begin(), known.end(), extension) == known.end()) {
    // Entry 0 (all types) and entry 1 give the first type; an index the
    // filter does not have is read as the nearest entry it does have.
    size_t type = filterIndex <= 1 ? 0 : static_cast<size_t>(filterIndex - 1);
    type = std::min(type, known.size() - 1);
    location = FileSpecification(location.GetParentFolder(), ReplaceExtension(name, known[type]));
    name = location.GetName();
  }
  if (GetFileAttributesW(location.GetPath().CStr()) != INVALID_FILE_ATTRIBUTES) {
    UString text = name + UString(u" already exists at this location. \n\nDo you want to overwrite it?");
    if (MessageBoxW(nullptr, text.CStr(), u"Overwrite File", MB_ICONWARNING | MB_YESNO) == IDNO) return false;
  }
  path = location.GetPath();
  return true;
}

std::unique_ptr<std::ifstream> ShowOpenFileDialog(const std::vector<FileType>& types, FileSpecification& chosen) {
  FileTypeFilter filter;
  for (const FileType& type : types) filter.Add(type.fExtension, type.fExtension);
  filter.Build();
  char16_t file[kFileBufferUnits] = {0};
  char16_t title[kFileBufferUnits] = {0};
  OPENFILENAMEW record =
      PrepareRecord(filter, file, title, OFN_NONETWORKBUTTON | OFN_NOREADONLYRETURN | OFN_HIDEREADONLY);
  if (!GetOpenFileNameW(&record)) {
    (void)CommDlgExtendedError();
    return nullptr;
  }
  chosen = FileSpecification(UString(file));
  return std::make_unique<std::ifstream>(platform::HostPathUtf8(chosen.GetNarrowPath()),
                                         std::ios::in | std::ios::binary);
}

std::unique_ptr<std::ofstream> ShowSaveFileDialog(const FileSpecification& suggested, const FileType& type,
                                                  FileSpecification& chosen) {
  FileTypeFilter filter;
  filter.Add(type.fExtension, type.fExtension);
  filter.Build();
  char16_t file[kFileBufferUnits] = {0};
  char16_t title[kFileBufferUnits] = {0};
  UString folder;
  if (!suggested.IsEmpty()) {
    const UString& name = suggested.GetName();
    std::copy_n(name.begin(), std::min<size_t>(name.Length(), kFileBufferUnits - 1), file);
    folder = suggested.GetParentFolder().GetPath();
  }
  OPENFILENAMEW record = PrepareRecord(
      filter, file, title, OFN_NONETWORKBUTTON | OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
  if (!folder.IsEmpty()) record.lpstrInitialDir = folder.CStr();
  if (!GetSaveFileNameW(&record)) {
    (void)CommDlgExtendedError();
    return nullptr;
  }
  UString path(file);
  if (!ConfirmOverwrite(filter, path, static_cast<int>(record.nFilterIndex) - 1)) return nullptr;
  chosen = FileSpecification(path);
  return std::make_unique<ReplacingFileStream>(platform::HostPathUtf8(chosen.GetNarrowPath()));
}

}  // namespace Orvanta
