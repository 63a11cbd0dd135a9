// The user-mode side of the I/O manager: the handle object behind
// CreateFileW("\\.\Name"). Its requests become IRPs with RequestorMode
// UserMode; closing its last handle sends IRP_MJ_CLEANUP and drops the
// handle's reference on the file object (IRP_MJ_CLOSE follows when no
// other reference remains).
#include "DeviceFile.h"

#include "Internal.h"
#include "platform/wdm/probe.h"
#include "platform/wdm/rtl.h"
#include "platform/win32/errors.h"
#include "platform/win32/sync.h"

namespace platform::wdm {

PIRP BuildDeviceControl(ULONG code, PDEVICE_OBJECT device, PVOID in, ULONG inLength, PVOID out, ULONG outLength,
                        bool internal, KPROCESSOR_MODE mode);
void ReleaseUnsentRequest(PIRP irp);

namespace {

BOOL Finish(PIRP irp, PDEVICE_OBJECT top, LPDWORD transferred, LPOVERLAPPED overlapped) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  irp->UserEvent = &done;
  irp->UserIosb = &iosb;
  irp->Flags |= IRP_SYNCHRONOUS_API;
  {
    PreviousModeScope scope(UserMode);
    IoCallDriver(top, irp);
  }
  Dispatcher::WaitOne(DispatcherOf(&done), kNever);
  NTSTATUS status = iosb.Status;
  if (overlapped) {
    overlapped->Internal = static_cast<ULONG_PTR>(static_cast<ULONG>(status));
    overlapped->InternalHigh = iosb.Information;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }
  if (NT_ERROR(status)) {
    SetLastError(RtlNtStatusToDosError(status));
    return FALSE;
  }
  if (transferred) *transferred = static_cast<DWORD>(iosb.Information);
  if (NT_WARNING(status)) {
    SetLastError(RtlNtStatusToDosError(status));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

DeviceFile::DeviceFile(PFILE_OBJECT file) : fFile(file) {}

DeviceFile::~DeviceFile() = default;

PFILE_OBJECT DeviceFile::File() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fFile;
}

PFILE_OBJECT DeviceFile::AcquireFile() {
  std::lock_guard<std::mutex> lock(fLock);
  if (fFile) ReferenceFileObject(fFile);
  return fFile;
}

void DeviceFile::OnLastHandleClosed() {
  PFILE_OBJECT file;
  {
    std::lock_guard<std::mutex> lock(fLock);
    file = fFile;
    fFile = nullptr;
  }
  if (!file) return;
  CleanupFileObject(file);
  DereferenceFileObject(file);
}

BOOL DeviceFile::IoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                           LPOVERLAPPED overlapped) {
  if (!CheckIrql("DeviceIoControl", PASSIVE_LEVEL)) return FALSE;
  PFILE_OBJECT file = AcquireFile();
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BOOL result = Control(file, code, in, inSize, out, outSize, returned, overlapped);
  DereferenceFileObject(file);
  return result;
}

BOOL DeviceFile::Control(PFILE_OBJECT file, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                         LPDWORD returned, LPOVERLAPPED overlapped) {
  ULONG method = METHOD_FROM_CTL_CODE(code);
  // The I/O manager itself touches buffered and direct buffers, so it
  // checks them first; METHOD_NEITHER pointers go to the driver unchecked.
  if (method != METHOD_NEITHER) {
    bool inOk = !inSize || IsReadableUserMemory(in, inSize);
    bool outOk = !outSize || (method == METHOD_IN_DIRECT ? IsReadableUserMemory(out, outSize)
                                                         : IsWritableUserMemory(out, outSize));
    if (!inOk || !outOk) {
      SetLastError(ERROR_NOACCESS);
      return FALSE;
    }
  }
  // The top of the stack is held until the request is done: the device
  // above the file's may be detached and deleted meanwhile (an adapter
  // removed under open handles), and its object must outlive the request.
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(file->DeviceObject);
  PIRP irp;
  {
    DriverScope scope(nullptr);
    irp = BuildDeviceControl(code, top, in, inSize, out, outSize, false, UserMode);
  }
  if (!irp) {
    DereferenceDeviceObject(top);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  irp->Tail.Overlay.OriginalFileObject = file;
  IoGetNextIrpStackLocation(irp)->FileObject = file;
  const BOOL result = Finish(irp, top, returned, overlapped);
  DereferenceDeviceObject(top);
  return result;
}

BOOL DeviceFile::Transfer(UCHAR major, LPVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped) {
  PFILE_OBJECT file = AcquireFile();
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BOOL result = TransferWith(file, major, buffer, length, transferred, overlapped);
  DereferenceFileObject(file);
  return result;
}

BOOL DeviceFile::TransferWith(PFILE_OBJECT file, UCHAR major, LPVOID buffer, DWORD length, LPDWORD transferred,
                              LPOVERLAPPED overlapped) {
  bool read = major == IRP_MJ_READ;
  if (length && !(read ? IsWritableUserMemory(buffer, length) : IsReadableUserMemory(buffer, length))) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(file->DeviceObject);  // as in Control
  PIRP irp;
  {
    DriverScope scope(nullptr);
    LARGE_INTEGER offset;
    offset.QuadPart = overlapped ? (static_cast<LONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset : 0;
    irp = IoBuildSynchronousFsdRequest(major, top, buffer, length, &offset, nullptr, nullptr);
  }
  if (!irp) {
    DereferenceDeviceObject(top);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  irp->RequestorMode = UserMode;
  irp->Tail.Overlay.OriginalFileObject = file;
  IoGetNextIrpStackLocation(irp)->FileObject = file;
  const BOOL result = Finish(irp, top, transferred, overlapped);
  DereferenceDeviceObject(top);
  return result;
}

BOOL DeviceFile::Read(LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  return Transfer(IRP_MJ_READ, buffer, toRead, read, overlapped);
}

BOOL DeviceFile::Write(LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  return Transfer(IRP_MJ_WRITE, const_cast<LPVOID>(buffer), toWrite, written, overlapped);
}

PFILE_OBJECT FileObjectOfHandleObject(const std::shared_ptr<KernelObject>& object) {
  auto* file = dynamic_cast<DeviceFile*>(object.get());
  return file ? file->File() : nullptr;
}

std::shared_ptr<FileObjectBase> OpenUserDevice(std::u16string_view name, DWORD access) {
  PFILE_OBJECT file = nullptr;
  NTSTATUS status = OpenDeviceFile(u"\\??\\" + std::u16string(name), access, UserMode, &file);
  if (!NT_SUCCESS(status)) {
    SetLastError(RtlNtStatusToDosError(status));
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return std::make_shared<DeviceFile>(file);
}

}  // namespace platform::wdm
