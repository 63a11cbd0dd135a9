#include "plugins/clipwriters/mxf/UnicodeMXFFile.h"

#include "platform/win32/crtio.h"

UnicodeMXFFile::~UnicodeMXFFile() { Close(); }

bool UnicodeMXFFile::Prepare() {
  if (isOpen || Handle >= 0) Close();
  isMemoryFile = false;
  Name = "<Unicode Name>";
  return true;
}

bool UnicodeMXFFile::OpenNew(const WCHAR* path) {
  Prepare();
  Handle = _wsopen(path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
  if (Handle < 0) return false;
  isOpen = true;
  RunInSize = 0;
  return true;
}

bool UnicodeMXFFile::Open(const WCHAR* path, bool readOnly) {
  Prepare();
  Handle = _wsopen(path, (readOnly ? _O_RDONLY : _O_RDWR) | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (Handle < 0) return false;
  isOpen = true;
  return ReadRunIn();
}

void UnicodeMXFFile::Close() {
  if (Handle >= 0) _close(Handle);
  Handle = -1;
  isOpen = false;
  mxflib::MXFFile::Close();
}
