// Files on the host behind Windows file handles, and the device opener for
// "\\.\Name" paths.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/pipes.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/sync.h"
#include "platform/win32/src/PathResolver.h"
#include "platform/win32/unicode.h"

namespace platform {

namespace {

constexpr LONG kStatusPending = 0x103;

std::mutex gOpenerMutex;
DeviceOpener& Opener() {
  static auto* opener = new DeviceOpener();
  return *opener;
}

DWORD ErrorFromErrno(int error, bool parentExists = true) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EIO: return ERROR_GEN_FAILURE;
    default: return ERROR_GEN_FAILURE;
  }
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD ErrorFromStatus(LONG status) {
  switch (static_cast<uint32_t>(status)) {
    case 0xC0000120u: return ERROR_OPERATION_ABORTED;
    case 0x80000005u: return ERROR_MORE_DATA;
    case 0xC0000023u: return ERROR_INSUFFICIENT_BUFFER;
    case 0xC000000Du: return ERROR_INVALID_PARAMETER;
    case 0xC0000010u: return ERROR_INVALID_FUNCTION;
    case 0xC0000002u: return ERROR_INVALID_FUNCTION;
    case 0xC000009Du: return ERROR_DEVICE_NOT_CONNECTED;
    case 0xC000000Eu: return ERROR_FILE_NOT_FOUND;
    case 0xC0000022u: return ERROR_ACCESS_DENIED;
    case 0xC0000008u: return ERROR_INVALID_HANDLE;
    case 0xC0000017u: return ERROR_NOT_ENOUGH_MEMORY;
    case 0xC00000B5u: return 121;  // ERROR_SEM_TIMEOUT
    default: return ERROR_GEN_FAILURE;
  }
}

// A host file or folder behind a handle.
class DiskFile : public FileObjectBase {
 public:
  ~DiskFile() override {
    if (fFd >= 0) close(fFd);
  }
  void OnLastHandleClosed() override {
    if (fDeleteOnClose) unlink(fHostPath.c_str());
  }

  BOOL Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) override {
    if (read) *read = 0;
    if (fDirectory) return Fail(ERROR_INVALID_FUNCTION);
    if (!fCanRead) return Fail(ERROR_ACCESS_DENIED);
    if (toRead && !buffer) return Fail(ERROR_NOACCESS);
    off_t offset = overlapped ? static_cast<off_t>(overlapped->Offset | (uint64_t(overlapped->OffsetHigh) << 32)) : 0;
    size_t done = 0;
    while (done < toRead) {
      ssize_t n = overlapped ? pread(fFd, static_cast<char*>(buffer) + done, toRead - done, offset + static_cast<off_t>(done))
                             : ::read(fFd, static_cast<char*>(buffer) + done, toRead - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(ErrorFromErrno(errno));
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    if (read) *read = static_cast<DWORD>(done);
    if (overlapped) {
      // A read at or past the end of an overlapped file reports the end.
      Complete(overlapped, done);
      if (done == 0 && toRead) return Fail(ERROR_HANDLE_EOF);
    }
    return TRUE;
  }

  BOOL Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) override {
    if (written) *written = 0;
    if (fDirectory) return Fail(ERROR_INVALID_FUNCTION);
    if (!fCanWrite) return Fail(ERROR_ACCESS_DENIED);
    if (toWrite && !buffer) return Fail(ERROR_NOACCESS);
    off_t offset = overlapped ? static_cast<off_t>(overlapped->Offset | (uint64_t(overlapped->OffsetHigh) << 32)) : 0;
    // Offset 0xFFFFFFFF:FFFFFFFF writes at the end, as on Windows.
    bool append = overlapped && overlapped->Offset == 0xFFFFFFFFu && overlapped->OffsetHigh == 0xFFFFFFFFu;
    if (append) offset = lseek(fFd, 0, SEEK_END);
    size_t done = 0;
    while (done < toWrite) {
      ssize_t n = overlapped ? pwrite(fFd, static_cast<const char*>(buffer) + done, toWrite - done,
                                      offset + static_cast<off_t>(done))
                             : ::write(fFd, static_cast<const char*>(buffer) + done, toWrite - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (written) *written = static_cast<DWORD>(done);
        return Fail(ErrorFromErrno(errno));
      }
      done += static_cast<size_t>(n);
    }
    if (written) *written = static_cast<DWORD>(done);
    if (overlapped) Complete(overlapped, done);
    return TRUE;
  }

  static void Complete(LPOVERLAPPED overlapped, size_t done) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = done;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }

  int fFd = -1;
  bool fCanRead = false;
  bool fCanWrite = false;
  bool fDirectory = false;
  bool fDeleteOnClose = false;
  std::string fHostPath;
};

std::shared_ptr<DiskFile> LookupDiskFile(HANDLE handle) { return LookupHandleAs<DiskFile>(handle); }

}  // namespace

// ---- FileObjectBase defaults ----------------------------------------------

BOOL FileObjectBase::Read(LPVOID, DWORD, LPDWORD read, LPOVERLAPPED) {
  if (read) *read = 0;
  return Fail(ERROR_INVALID_FUNCTION);
}

BOOL FileObjectBase::Write(LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  return Fail(ERROR_INVALID_FUNCTION);
}

BOOL FileObjectBase::IoControl(DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD returned, LPOVERLAPPED) {
  if (returned) *returned = 0;
  return Fail(ERROR_INVALID_FUNCTION);
}

BOOL FileObjectBase::OverlappedResult(HANDLE self, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  if (!overlapped) return Fail(ERROR_INVALID_PARAMETER);
  if (static_cast<LONG>(overlapped->Internal) == kStatusPending) {
    if (!wait) return Fail(ERROR_IO_INCOMPLETE);
    HANDLE waitOn = overlapped->hEvent ? overlapped->hEvent : self;
    // The request completes by setting its event; wait until it has.
    while (static_cast<LONG>(overlapped->Internal) == kStatusPending) {
      if (WaitForSingleObject(waitOn, INFINITE) == WAIT_FAILED) return FALSE;
      if (!overlapped->hEvent) break;
    }
  }
  if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  LONG status = static_cast<LONG>(overlapped->Internal);
  if (status == 0) return TRUE;
  if (status > 0 && status != static_cast<LONG>(0x80000005u)) return TRUE;  // informational
  return Fail(ErrorFromStatus(status));
}

BOOL FileObjectBase::Cancel() { return TRUE; }

bool BootsItsOwnMachine() {
  std::lock_guard<std::mutex> lock(gOpenerMutex);
  return static_cast<bool>(Opener());
}

void SetDeviceOpener(DeviceOpener opener) {
  std::lock_guard<std::mutex> lock(gOpenerMutex);
  Opener() = std::move(opener);
}

// ---- WriteFileAtomically -------------------------------------------------

namespace {

// A program killed while it saves leaves its temporary ("." name ".tmp-"
// pid "-" counter) behind. Once a save of the same file succeeded, the
// temporaries of processes that no longer run are litter: they are
// removed. A temporary of a running process (this one included) may be a
// save in progress and stays.
void RemoveStaleTemporariesIn(const std::string& folder, const std::string& name) {
  const std::string prefix = "." + name + ".tmp-";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const pid_t self = getpid();
  while (dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = entryName.c_str() + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (errno != 0 || end == digits || *end != '-' || pid <= 0 || pid == self) continue;
    const char* counter = end + 1;
    if (*counter == 0 || std::strspn(counter, "0123456789") != std::strlen(counter)) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(dir), entryName.c_str(), 0);
  }
  closedir(dir);
}

void SplitHostPath(const std::string& hostPath, std::string* folder, std::string* name) {
  const size_t slash = hostPath.rfind('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  *name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

}  // namespace

void RemoveStaleTemporaries(const std::string& hostPath) {
  std::string folder, name;
  SplitHostPath(hostPath, &folder, &name);
  if (!name.empty()) RemoveStaleTemporariesIn(folder, name);
}

bool WriteFileAtomically(const std::string& hostPath, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::string folder, name;
  SplitHostPath(hostPath, &folder, &name);
  std::string temp = folder + "/." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  mode_t mode = 0644;
  struct stat st;
  if (stat(hostPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    mode = st.st_mode & 07777;
  }
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  auto abandon = [&] {
    int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon();
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return abandon();
  if (close(fd) != 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  if (rename(temp.c_str(), hostPath.c_str()) != 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  // Make the rename itself durable.
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  RemoveStaleTemporariesIn(folder, name);
  return true;
}

// ---- module paths --------------------------------------------------------

namespace {
std::mutex gModuleMutex;
std::map<HMODULE, std::u16string>& ModulePaths() {
  static auto* paths = new std::map<HMODULE, std::u16string>();
  return *paths;
}

std::u16string DefaultProgramPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string name = "program";
  if (n > 0) {
    buffer[n] = 0;
    name = buffer;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
  }
  std::u16string wide = text::Utf8ToUtf16(name);
  return u"C:\\Program Files\\" + wide + u"\\" + wide + u".exe";
}
}  // namespace

void SetModuleFileName(HMODULE module, std::u16string_view windowsPath) {
  std::lock_guard<std::mutex> lock(gModuleMutex);
  ModulePaths()[module] = std::u16string(windowsPath);
}

}  // namespace platform

using platform::Fail;
using platform::ResolvedPath;
using platform::ResolveWindowsPath;

namespace {

struct HostStat {
  bool exists = false;
  bool directory = false;
  bool readOnly = false;
  struct stat st {};
};

HostStat StatHost(const std::string& host) {
  HostStat s;
  if (stat(host.c_str(), &s.st) == 0) {
    s.exists = true;
    s.directory = S_ISDIR(s.st.st_mode);
    s.readOnly = !(s.st.st_mode & S_IWUSR);
  }
  return s;
}

bool WantsRead(DWORD access) { return access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA); }
bool WantsWrite(DWORD access) {
  return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
}

// Resolves a path for a call that names one file or folder; sets the last
// error and answers false when the path cannot name one.
bool ResolveForFile(LPCWSTR name, ResolvedPath* r) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *r = ResolveWindowsPath(name);
  if (r->error != ERROR_SUCCESS) {
    SetLastError(r->error);
    return false;
  }
  return true;
}

DWORD MissingError(const ResolvedPath& r) { return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

bool CopyHostFile(const std::string& from, const std::string& to, DWORD* error) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = platform::ErrorFromErrno(errno);
    return false;
  }
  struct stat st;
  fstat(in, &st);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = platform::ErrorFromErrno(errno);
      close(in);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(in);
  // A copy replaces the target in one step; a failed copy leaves it as it was.
  if (!platform::WriteFileAtomically(to, bytes)) {
    *error = platform::ErrorFromErrno(errno);
    return false;
  }
  chmod(to.c_str(), st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, 0);
  return true;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  if (!name || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ResolvedPath r = ResolveWindowsPath(name);
  if (r.isDevice && platform::IsMailslotDeviceName(r.deviceName)) return platform::OpenMailslotForWriting(r.deviceName);
  if (r.isDevice && platform::IsPipeDeviceName(r.deviceName)) return platform::OpenPipeClient(r.deviceName, access);
  if (r.isDevice) {
    platform::DeviceOpener opener;
    {
      std::lock_guard<std::mutex> lock(platform::gOpenerMutex);
      opener = platform::Opener();
    }
    // With no machine booted in this program, the machine serving the
    // machine root (if one does) answers.
    if (!opener && platform::machine::AttachToServingMachine())
      opener = [](std::u16string_view name, DWORD access, DWORD flags) {
        return platform::machine::OpenMachineDevice(name, access, flags);
      };
    if (!opener) {
      SetLastError(platform::machine::MachineLost() ? ERROR_DEVICE_NOT_CONNECTED : ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    std::shared_ptr<platform::FileObjectBase> device = opener(r.deviceName, access, flags);
    if (!device) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return platform::InsertHandle(device);
  }
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.error);
    return INVALID_HANDLE_VALUE;
  }
  bool read = WantsRead(access), write = WantsWrite(access);
  if (disposition == TRUNCATE_EXISTING && !write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  HostStat s = StatHost(r.host);
  auto file = std::make_shared<platform::DiskFile>();
  file->fHostPath = r.host;
  if (s.exists && s.directory) {
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
        disposition == TRUNCATE_EXISTING) {
      SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    file->fFd = open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file->fFd < 0) {
      SetLastError(platform::ErrorFromErrno(errno));
      return INVALID_HANDLE_VALUE;
    }
    file->fDirectory = true;
    SetLastError(disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return platform::InsertHandle(file);
  }
  if (r.isRoot) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (r.trailingSeparator) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (!s.exists) {
    if (!r.parentExists) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    // A read-only file refuses writing and replacing even to its owner.
    if (s.readOnly && (write || disposition == CREATE_ALWAYS)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  int oflags = O_CLOEXEC;
  oflags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (!s.exists) oflags |= O_CREAT | O_EXCL;
  if (s.exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    oflags |= O_TRUNC;
    if (!write) oflags = (oflags & ~O_ACCMODE) | O_RDWR;  // truncation needs a writable descriptor
  }
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (!s.exists && (oflags & O_ACCMODE) == O_RDONLY && (flags & FILE_ATTRIBUTE_READONLY)) mode = 0444;
  file->fFd = open(r.host.c_str(), oflags, mode);
  if (file->fFd < 0) {
    SetLastError(platform::ErrorFromErrno(errno, r.parentExists));
    return INVALID_HANDLE_VALUE;
  }
  file->fCanRead = read;
  file->fCanWrite = write;
  file->fDeleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  SetLastError(s.exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
  return platform::InsertHandle(file);
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Narrow paths of this system are UTF-8.
  std::u16string wide = platform::text::Utf8ToUtf16(name);
  return CreateFileW(wide.c_str(), access, share, attributes, disposition, flags, templateFile);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  auto object = platform::LookupHandleAs<platform::FileObjectBase>(file);
  if (!object) {
    if (read) *read = 0;
    return Fail(ERROR_INVALID_HANDLE);
  }
  return object->Read(buffer, toRead, read, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  auto object = platform::LookupHandleAs<platform::FileObjectBase>(file);
  if (!object) {
    if (written) *written = 0;
    return Fail(ERROR_INVALID_HANDLE);
  }
  return object->Write(buffer, toWrite, written, overlapped);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED overlapped) {
  auto object = platform::LookupHandleAs<platform::FileObjectBase>(device);
  if (!object) {
    if (returned) *returned = 0;
    return Fail(ERROR_INVALID_HANDLE);
  }
  return object->IoControl(code, in, inSize, out, outSize, returned, overlapped);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  auto object = platform::LookupHandleAs<platform::FileObjectBase>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  return object->OverlappedResult(file, overlapped, transferred, wait);
}

BOOL CancelIo(HANDLE file) {
  auto object = platform::LookupHandleAs<platform::FileObjectBase>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  return object->Cancel();
}

BOOL FlushFileBuffers(HANDLE file) {
  auto disk = platform::LookupDiskFile(file);
  if (!disk) return platform::LookupHandleAs<platform::FileObjectBase>(file) ? TRUE : Fail(ERROR_INVALID_HANDLE);
  if (!disk->fCanWrite) return Fail(ERROR_ACCESS_DENIED);
  if (fsync(disk->fFd) != 0) return Fail(platform::ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  auto disk = platform::LookupDiskFile(file);
  if (!disk) return Fail(ERROR_INVALID_HANDLE);
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(disk->fFd, &st) != 0) return Fail(platform::ErrorFromErrno(errno));
  size->QuadPart = disk->fDirectory ? 0 : st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
  SetLastError(ERROR_SUCCESS);  // INVALID_FILE_SIZE can be a real low half
  return static_cast<DWORD>(size.QuadPart);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  auto disk = platform::LookupDiskFile(file);
  if (!disk) return Fail(ERROR_INVALID_HANDLE);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
  off_t base = whence == SEEK_SET ? 0 : lseek(disk->fFd, 0, whence);
  if (base < 0) return Fail(platform::ErrorFromErrno(errno));
  long long target = static_cast<long long>(base) + distance.QuadPart;
  if ((distance.QuadPart < 0 && target > base) || target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  off_t result = lseek(disk->fFd, static_cast<off_t>(target), SEEK_SET);
  if (result < 0) return Fail(platform::ErrorFromErrno(errno));
  if (newPosition) newPosition->QuadPart = result;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method) {
  LARGE_INTEGER move;
  if (high)
    move.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                          static_cast<uint32_t>(distance));
  else
    move.QuadPart = distance;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(file, move, &position, method)) return INVALID_SET_FILE_POINTER;
  if (!high && position.QuadPart > 0xFFFFFFFELL) {
    // The position does not fit the low half alone; Windows refuses the move.
    auto disk = platform::LookupDiskFile(file);
    LARGE_INTEGER back;
    back.QuadPart = position.QuadPart - move.QuadPart;
    if (method != FILE_BEGIN && disk) lseek(disk->fFd, static_cast<off_t>(back.QuadPart), SEEK_SET);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (high) *high = static_cast<LONG>(static_cast<uint64_t>(position.QuadPart) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position.QuadPart);
}

BOOL SetEndOfFile(HANDLE file) {
  auto disk = platform::LookupDiskFile(file);
  if (!disk) return Fail(ERROR_INVALID_HANDLE);
  if (!disk->fCanWrite) return Fail(ERROR_ACCESS_DENIED);
  off_t position = lseek(disk->fFd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(disk->fFd, position) != 0) return Fail(platform::ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  ResolvedPath r;
  if (!ResolveForFile(name, &r)) return INVALID_FILE_ATTRIBUTES;
  HostStat s = StatHost(r.host);
  if (!s.exists) {
    SetLastError(MissingError(r));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (s.directory) return FILE_ATTRIBUTE_DIRECTORY;
  if (r.trailingSeparator) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return FILE_ATTRIBUTE_ARCHIVE | (s.readOnly ? FILE_ATTRIBUTE_READONLY : 0);
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  ResolvedPath r;
  if (!ResolveForFile(name, &r)) return FALSE;
  HostStat s = StatHost(r.host);
  if (!s.exists) return Fail(MissingError(r));
  mode_t mode = s.st.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222u) : (mode | S_IWUSR);
  if (chmod(r.host.c_str(), mode) != 0) return Fail(platform::ErrorFromErrno(errno));
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  ResolvedPath r;
  if (!ResolveForFile(name, &r)) return FALSE;
  if (StatHost(r.host).exists || r.isRoot) return Fail(ERROR_ALREADY_EXISTS);
  if (!r.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
  if (mkdir(r.host.c_str(), 0777) != 0)
    return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : platform::ErrorFromErrno(errno, r.parentExists));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  ResolvedPath r;
  if (!ResolveForFile(name, &r)) return FALSE;
  if (r.isRoot) return Fail(ERROR_ACCESS_DENIED);
  HostStat s = StatHost(r.host);
  if (!s.exists) return Fail(MissingError(r));
  if (!s.directory) return Fail(ERROR_DIRECTORY);
  if (rmdir(r.host.c_str()) != 0)
    return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : platform::ErrorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  ResolvedPath r;
  if (!ResolveForFile(name, &r)) return FALSE;
  HostStat s = StatHost(r.host);
  if (!s.exists) return Fail(MissingError(r));
  if (s.directory || s.readOnly) return Fail(ERROR_ACCESS_DENIED);
  if (r.trailingSeparator) return Fail(ERROR_INVALID_NAME);
  if (unlink(r.host.c_str()) != 0) return Fail(platform::ErrorFromErrno(errno));
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  ResolvedPath from, to;
  if (!ResolveForFile(existing, &from) || !ResolveForFile(target, &to)) return FALSE;
  HostStat source = StatHost(from.host);
  if (!source.exists) return Fail(MissingError(from));
  if (source.directory) return Fail(ERROR_ACCESS_DENIED);
  HostStat destination = StatHost(to.host);
  if (destination.exists) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (destination.directory || destination.readOnly || to.isRoot) return Fail(ERROR_ACCESS_DENIED);
    if (destination.st.st_ino == source.st.st_ino && destination.st.st_dev == source.st.st_dev)
      return Fail(ERROR_SHARING_VIOLATION);
  } else if (!to.parentExists) {
    return Fail(ERROR_PATH_NOT_FOUND);
  } else if (to.isRoot || to.trailingSeparator) {
    return Fail(to.isRoot ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
  }
  DWORD error = ERROR_SUCCESS;
  if (!CopyHostFile(from.host, to.host, &error)) return Fail(error);
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if (!target) return Fail(ERROR_INVALID_PARAMETER);
  ResolvedPath from, to;
  if (!ResolveForFile(existing, &from) || !ResolveForFile(target, &to)) return FALSE;
  if (from.isRoot || to.isRoot) return Fail(ERROR_ACCESS_DENIED);
  HostStat source = StatHost(from.host);
  if (!source.exists) return Fail(MissingError(from));
  HostStat destination = StatHost(to.host);
  std::string destinationHost = to.host;
  if (destination.exists) {
    bool same = destination.st.st_ino == source.st.st_ino && destination.st.st_dev == source.st.st_dev;
    if (same) {
      // A change of case only: rename to the name as given.
      destinationHost = to.hostParent + "/" + platform::text::Utf16ToUtf8(to.lastName);
      if (destinationHost == from.host) return TRUE;
    } else {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
      if (destination.directory || source.directory || destination.readOnly) return Fail(ERROR_ACCESS_DENIED);
    }
  } else if (!to.parentExists) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  if (rename(from.host.c_str(), destinationHost.c_str()) == 0) return TRUE;
  if (errno == EXDEV) {
    if (!(flags & MOVEFILE_COPY_ALLOWED) || source.directory) return Fail(ERROR_NOT_SAME_DEVICE);
    DWORD error = ERROR_SUCCESS;
    if (!CopyHostFile(from.host, destinationHost, &error)) return Fail(error);
    unlink(from.host.c_str());
    return TRUE;
  }
  return Fail(platform::ErrorFromErrno(errno));
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) { return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED); }

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(platform::gModuleMutex);
    auto& paths = platform::ModulePaths();
    auto it = paths.find(module);
    if (it != paths.end()) {
      path = it->second;
    } else if (!module) {
      path = platform::DefaultProgramPath();
      paths[nullptr] = path;
    } else {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    std::copy(path.begin(), path.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::vector<WCHAR> wide(4096);
  DWORD n = GetModuleFileNameW(module, wide.data(), static_cast<DWORD>(wide.size()));
  if (n == 0) return 0;
  std::string narrow = platform::text::Utf16ToUtf8(std::u16string_view(wide.data(), n));
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (narrow.size() >= size) {
    std::memcpy(buffer, narrow.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(narrow.size());
}
