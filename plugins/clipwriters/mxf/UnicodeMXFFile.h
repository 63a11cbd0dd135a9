// The clip files' MXF file: opened from a wide-character path through the
// run-time library, so that Windows paths and share modes apply.
#pragma once

#include "platform/mxf/MXFFile.h"
#include "platform/win32/types.h"

class UnicodeMXFFile : public mxflib::MXFFile {
 public:
  UnicodeMXFFile() = default;
  ~UnicodeMXFFile() override;

  // Creates or truncates the file for reading and writing, kept from every
  // other open while it is open.
  bool OpenNew(const WCHAR* path);
  // Opens an existing file, shared; true when a partition key starts it
  // within the run-in limit.
  bool Open(const WCHAR* path, bool readOnly);
  // Closes through the run-time library, which releases the share mode.
  void Close();

 private:
  bool Prepare();
};
