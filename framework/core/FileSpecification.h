// FileSpecification: a parsed location of a file or folder (network share
// flag, volume, folder path, name). Every file-system call takes its long
// path form ("\\?\..."), byte streams take its UTF-8 plain path.
#pragma once

#include <vector>

#include "framework/core/UString.h"

namespace Orvanta {

class FileSpecification {
 public:
  FileSpecification() = default;
  // Parses a path: drive ("C:") or share ("\\server\share", "\\?\UNC\..."),
  // optional "\\?\" prefix, either kind of slash, a trailing backslash ignored.
  explicit FileSpecification(const UString& path);
  // The item called `name` inside `folder`.
  FileSpecification(const FileSpecification& folder, const UString& name);
  FileSpecification(const FileSpecification&) = default;
  FileSpecification& operator=(const FileSpecification&) = default;

  // Share flag first (shares before drives), then volume, folder path and
  // name, each by code units.
  bool operator<(const FileSpecification& other) const;
  bool operator==(const FileSpecification& other) const;
  bool operator!=(const FileSpecification& other) const { return !(*this == other); }

  bool IsUNC() const { return fUNC; }
  const UString& GetVolume() const { return fVolume; }
  const UString& GetFolder() const { return fFolderPath; }
  const UString& GetName() const { return fName; }
  // No share, no volume, no folder and no name.
  bool IsEmpty() const;

  // "\\?\" (or "\\?\UNC\") volume, folder path, "\" and name.
  UString GetPath() const;
  // The long path without the last backslash and the name.
  UString GetFolderPath() const;
  // "\\" for a share, then volume, folder path, "\" and name.
  UString GetPlainPath() const;
  // The plain path in UTF-8, for byte file streams.
  std::string GetNarrowPath() const;

  bool Exists() const;
  bool IsFolder() const;
  FileSpecification GetParentFolder() const;
  // Copies the file into `destinationFolder` under its own name, replacing a
  // file of that name; the copy's specification, or an empty one on failure.
  FileSpecification CopyTo(const FileSpecification& destinationFolder) const;
  // The sub-folder `name`, created with any missing parents when `name` is
  // not empty. Throws the Windows error code (uint32_t) when it can be
  // neither created nor found.
  FileSpecification GetChildFolder(const UString& name) const;
  // The folder's files and sub-folders in enumeration order, without "." and
  // "..". False when the folder cannot be listed or the listing broke off.
  bool ListFolder(std::vector<FileSpecification>& files, std::vector<FileSpecification>& folders) const;

  // The per-user local application-data folder; empty when unknown.
  static FileSpecification LocalAppDataFolder();

 private:
  bool fUNC = false;
  UString fVolume;
  UString fFolderPath;
  UString fName;
};

// The local application-data folder from the shell (created when missing);
// an empty text when the shell cannot give it.
UString GetLocalAppDataPath();

}  // namespace Orvanta
