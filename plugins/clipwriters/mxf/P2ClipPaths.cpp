#include "plugins/clipwriters/mxf/P2ClipPaths.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/files.h"

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool EqualsIgnoringCase(const char16_t* text, const char16_t* upper, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (Upper(text[i]) != upper[i]) return false;
  return true;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

WCHAR* Copy(const char16_t* text, size_t count) {
  auto* copy = new WCHAR[count + 1];
  std::memcpy(copy, text, count * sizeof(WCHAR));
  copy[count] = 0;
  return copy;
}

}  // namespace

P2ClipPaths::P2ClipPaths(const WCHAR* chosenPath) {
  std::u16string path = chosenPath ? chosenPath : u"";
  size_t len = path.size();
  if (len > 4 && EqualsIgnoringCase(path.data() + len - 4, u".MXF", 4)) len -= 4;

  size_t back = path.find_last_of(u'\\', len ? len - 1 : 0);
  size_t slash = path.find_last_of(u'/', len ? len - 1 : 0);
  size_t separator = std::u16string::npos;
  if (len > 0) {
    if (back != std::u16string::npos) separator = back;
    if (slash != std::u16string::npos && (separator == std::u16string::npos || slash > separator)) separator = slash;
  }
  if (separator != std::u16string::npos && separator >= 5 &&
      EqualsIgnoringCase(path.data() + separator - 5, u"VIDEO", 5) &&
      (separator == 5 || IsSeparator(path[separator - 6]))) {
    fP2Mode = true;
    fRoot = Copy(path.data(), separator - 5);
    fClipName = Copy(path.data() + separator + 1, len - separator - 1);
    fBufferLength = len + 8;
  } else {
    fRoot = Copy(path.data(), len);
    fBufferLength = len + 7;
  }
  fPathBuffer = new WCHAR[fBufferLength + 1]();
}

P2ClipPaths::~P2ClipPaths() {
  delete[] fRoot;
  delete[] fClipName;
  delete[] fPathBuffer;
}

void P2ClipPaths::MakeFolders() {
  if (!fP2Mode) return;
  for (const char16_t* name : {u"AUDIO", u"VIDEO", u"CLIP", u"ICON"}) {
    std::u16string folder = std::u16string(fRoot) + name;
    CreateDirectoryW(folder.c_str(), nullptr);
  }
}

const WCHAR* P2ClipPaths::Form(const char16_t* folder, const std::u16string& suffix) {
  std::u16string path = fRoot;
  if (fP2Mode) {
    path += folder;
    path += u'\\';
    path += fClipName;
  }
  path += suffix;
  // The buffer is sized for the longest name; it grows for a channel
  // number of more than two digits rather than being overrun.
  if (path.size() > fBufferLength) {
    delete[] fPathBuffer;
    fBufferLength = path.size();
    fPathBuffer = new WCHAR[fBufferLength + 1];
  }
  std::memcpy(fPathBuffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return fPathBuffer;
}

const WCHAR* P2ClipPaths::VideoPath() { return Form(u"VIDEO", u".MXF"); }

const WCHAR* P2ClipPaths::AudioPath(int channel) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", channel);
  std::u16string number;
  for (const char* c = digits; *c; ++c) number += char16_t(*c);
  return Form(u"AUDIO", number + u".MXF");
}

const WCHAR* P2ClipPaths::ClipXMLPath() { return Form(u"CLIP", u".XML"); }
const WCHAR* P2ClipPaths::XMPPath() { return Form(u"CLIP", u".XMP"); }
const WCHAR* P2ClipPaths::IconPath() { return Form(u"ICON", u".BMP"); }
