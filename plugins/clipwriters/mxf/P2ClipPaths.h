// The paths of every file of one clip, from the one path the user chose for
// the video file. A chosen path inside a folder named VIDEO makes a P2 clip:
// its files go into the sibling folders VIDEO, AUDIO, CLIP and ICON, named
// after the clip. Any other path gives plain files side by side, named
// after the chosen file.
#pragma once

#include <string>

#include "platform/win32/types.h"

class P2ClipPaths {
 public:
  explicit P2ClipPaths(const WCHAR* chosenPath);
  ~P2ClipPaths();
  P2ClipPaths(const P2ClipPaths&) = delete;
  P2ClipPaths& operator=(const P2ClipPaths&) = delete;

  // P2 mode: creates AUDIO, VIDEO, CLIP and ICON under the root; folders
  // that exist (or cannot be made) are passed over.
  void MakeFolders();

  // Each answer stays valid until the next path operation on this object.
  const WCHAR* VideoPath();
  const WCHAR* AudioPath(int channel);
  const WCHAR* ClipXMLPath();
  const WCHAR* XMPPath();
  const WCHAR* IconPath();

  bool IsP2() const { return fP2Mode; }
  const WCHAR* Root() const { return fRoot; }
  // Null in plain mode.
  const WCHAR* ClipName() const { return fClipName; }

 private:
  // fRoot, the folder name with its separator (P2 mode), the clip name or
  // nothing, then the suffix.
  const WCHAR* Form(const char16_t* folder, const std::u16string& suffix);

  WCHAR* fRoot = nullptr;
  WCHAR* fClipName = nullptr;
  bool fP2Mode = false;
  size_t fBufferLength = 0;
  WCHAR* fPathBuffer = nullptr;
};
