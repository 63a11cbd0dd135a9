#include "platform/win32/crtio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/files.h"

namespace {

// The opens of files in this process: descriptor -> file identity, access
// taken (bit 0 read, bit 1 write) and accesses others may share.
struct OpenEntry {
  dev_t device;
  ino_t inode;
  int access;
  int shared;
};

std::mutex gOpensLock;
std::map<int, OpenEntry> gOpens;

int SharedAccess(int shareFlag) {
  switch (shareFlag) {
    case _SH_DENYRW: return 0;
    case _SH_DENYWR: return 1;
    case _SH_DENYRD: return 2;
    case _SH_DENYNO: return 3;
    default: return -1;
  }
}

// Whether the entry still stands for the descriptor: a descriptor closed
// without _close (by a layer that holds it as a plain descriptor) leaves
// its entry behind, which must not lock the file.
bool StillOpen(int fd, const OpenEntry& entry) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_dev == entry.device && status.st_ino == entry.inode;
}

bool Conflicts(const struct stat& file, int access, int shared) {
  for (auto it = gOpens.begin(); it != gOpens.end();) {
    if (!StillOpen(it->first, it->second)) {
      it = gOpens.erase(it);
      continue;
    }
    const OpenEntry& open = it->second;
    if (open.device == file.st_dev && open.inode == file.st_ino &&
        ((access & ~open.shared) != 0 || (open.access & ~shared) != 0))
      return true;
    ++it;
  }
  return false;
}

}  // namespace

int _wsopen(const WCHAR* path, int openFlag, int shareFlag, int permission) {
  constexpr int kKnown = _O_RDONLY | _O_WRONLY | _O_RDWR | _O_APPEND | _O_CREAT | _O_TRUNC | _O_EXCL | _O_BINARY;
  int shared = SharedAccess(shareFlag);
  if (!path || (openFlag & ~kKnown) != 0 || (openFlag & 3) == 3 || shared < 0) {
    errno = EINVAL;
    return -1;
  }
  std::string host = platform::HostPath(path);
  if (host.empty()) {
    errno = ENOENT;
    return -1;
  }
  int access = (openFlag & _O_RDWR) ? 3 : (openFlag & _O_WRONLY) ? 2 : 1;
  int flags = O_CLOEXEC | ((openFlag & _O_RDWR) ? O_RDWR : (openFlag & _O_WRONLY) ? O_WRONLY : O_RDONLY);
  if (openFlag & _O_APPEND) flags |= O_APPEND;
  if (openFlag & _O_CREAT) flags |= O_CREAT;
  if (openFlag & _O_EXCL) flags |= O_EXCL;
  mode_t mode = (permission & _S_IWRITE) ? 0666 : 0444;

  std::lock_guard<std::mutex> lock(gOpensLock);
  struct stat existing;
  if (stat(host.c_str(), &existing) == 0 && Conflicts(existing, access, shared)) {
    errno = EACCES;
    return -1;
  }
  // Truncation waits for the share check, so a refused open changes nothing.
  int fd = ::open(host.c_str(), flags, mode);
  if (fd < 0) return -1;
  struct stat file;
  if (fstat(fd, &file) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (Conflicts(file, access, shared)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  if ((openFlag & _O_TRUNC) && ftruncate(fd, 0) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  gOpens[fd] = OpenEntry{file.st_dev, file.st_ino, access, shared};
  return fd;
}

int _write(int fd, const void* buffer, unsigned int count) {
  size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t wrote = ::write(fd, bytes + done, count - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return done ? int(done) : -1;
    }
    if (wrote == 0) break;
    done += size_t(wrote);
  }
  return int(done);
}

int64_t _lseeki64(int fd, int64_t offset, int origin) { return ::lseek(fd, off_t(offset), origin); }

int _close(int fd) {
  {
    std::lock_guard<std::mutex> lock(gOpensLock);
    gOpens.erase(fd);
  }
  return ::close(fd);
}

namespace platform {

FileOutputStream::FileOutputStream(const WCHAR* path, bool textMode, int shareFlag) : std::ostream(&fBuffer) {
  fBuffer.text = textMode;
  fBuffer.fd = _wsopen(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, shareFlag);
  if (fBuffer.fd < 0) setstate(std::ios::badbit);
}

FileOutputStream::~FileOutputStream() { close(); }

bool FileOutputStream::close() {
  if (fBuffer.fd < 0) return false;
  bool ok = fBuffer.Drain() && !fBuffer.failed;
  if (_close(fBuffer.fd) != 0) ok = false;
  fBuffer.fd = -1;
  if (!ok) setstate(std::ios::badbit);
  return ok;
}

bool FileOutputStream::Buffer::Drain() {
  if (fd < 0) return false;
  std::string out;
  const char* begin = pbase();
  const char* end = pptr();
  if (text) {
    out.reserve(size_t(end - begin) + 64);
    for (const char* at = begin; at != end; ++at) {
      if (*at == '\n') out += '\r';
      out += *at;
    }
  } else {
    out.assign(begin, end);
  }
  setp(bytes, bytes + sizeof bytes);
  if (!out.empty() && _write(fd, out.data(), unsigned(out.size())) != int(out.size())) failed = true;
  return !failed;
}

FileOutputStream::Buffer::int_type FileOutputStream::Buffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FileOutputStream::Buffer::sync() { return Drain() ? 0 : -1; }

}  // namespace platform

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string narrowMode;
  for (const WCHAR* m = mode; *m; ++m) {
    if (*m > 0x7F) {
      errno = EINVAL;
      return nullptr;
    }
    narrowMode.push_back(char(*m));
  }
  std::string host = platform::HostPath(path);
  if (host.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return std::fopen(host.c_str(), narrowMode.c_str());
}
