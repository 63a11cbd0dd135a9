// The run-time library's low-level file I/O with wide-character paths
// (_wsopen, _write, _lseeki64, _close) and a byte output stream on a wide
// path that can store line breaks as text mode does (CR LF). Paths go
// through the machine's path mapping. Share modes hold between the opens of
// one file in this process, as they do on Windows: an open that the share
// mode of another one forbids fails with EACCES and truncates nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <streambuf>

#include "platform/win32/types.h"

#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

// The descriptor, or -1 with errno set (EACCES for a sharing violation,
// ENOENT for a path that names no file, EINVAL for unknown flags). Only
// binary mode is served: a text-mode open fails with EINVAL.
int _wsopen(const WCHAR* path, int openFlag, int shareFlag, int permission = _S_IREAD | _S_IWRITE);
int _write(int fd, const void* buffer, unsigned int count);
int64_t _lseeki64(int fd, int64_t offset, int origin);
int _close(int fd);
// A byte stream on a wide path; the mode as fopen takes it ("rb", "r+b",
// "wb"...). Null with errno set when the file cannot be opened.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

namespace platform {

// A byte output stream on a file, created or truncated. In text mode every
// line feed written is stored as carriage return and line feed. good() is
// false when the open failed or a write did not reach the file.
class FileOutputStream : public std::ostream {
 public:
  FileOutputStream(const WCHAR* path, bool textMode, int shareFlag = _SH_DENYNO);
  ~FileOutputStream() override;
  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;

  bool is_open() const { return fBuffer.fd >= 0; }
  // Writes what is buffered and closes the file; false when any byte of
  // the stream failed to reach it.
  bool close();

 private:
  struct Buffer : std::streambuf {
    Buffer() { setp(bytes, bytes + sizeof bytes); }
    int_type overflow(int_type c) override;
    int sync() override;
    bool Drain();
    int fd = -1;
    bool text = false;
    bool failed = false;
    char bytes[8192];
  };
  Buffer fBuffer;
};

}  // namespace platform
