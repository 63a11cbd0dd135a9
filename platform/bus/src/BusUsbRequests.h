// The USB bus driver's request service (not for driver code): descriptors,
// configuration selection with its pipe handles, pipe aborts, port resets,
// and the transfers of each pipe, worked microframe by microframe on the
// machine clock (8000 a second; a frame is 8 microframes). Bulk and
// interrupt IN transfers complete when the device has a message due;
// OUT transfers deliver theirs at once; an isochronous transfer carries
// one packet a microframe from its start frame and completes after its
// last. Every completion runs on the bus's own thread at DISPATCH_LEVEL.
//
// The 32-bit frame counter the USBDI interface answers is the frames since
// boot plus a settable base, so tests can cross its wrap. On the manual
// clock the thread works the elapsed microframes when something wakes it
// (a request, Settle).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

namespace hardware {
class UsbUnit;
}

namespace platform::bus {

class BusUsb {
 public:
  BusUsb();
  ~BusUsb();
  BusUsb(const BusUsb&) = delete;
  BusUsb& operator=(const BusUsb&) = delete;

  void AddChild(PDEVICE_OBJECT pdo, std::shared_ptr<hardware::UsbUnit> unit);
  // The child's transfers complete with USBD_STATUS_DEVICE_GONE.
  void RemoveChild(PDEVICE_OBJECT pdo);

  // One internal device control of a child (IOCTL_INTERNAL_USB_SUBMIT_URB
  // or IOCTL_INTERNAL_USB_RESET_PORT); answers what dispatch returns.
  NTSTATUS Serve(PDEVICE_OBJECT pdo, PIRP irp);
  // IRP_MN_QUERY_INTERFACE for the USBDI interface (versions 0 and 1);
  // false when the request asks for another interface.
  bool QueryInterface(PDEVICE_OBJECT pdo, PIRP irp);

  // The 32-bit frame counter now.
  ULONG FrameNumber() const;
  void SetFrameBase(ULONG base);
  void SetHighSpeed(bool highSpeed);
  void SetControllerName(const std::u16string& name);
  // Transfers of each kind that failed or were cancelled (tests).
  void FailNextIsoch(PDEVICE_OBJECT pdo, int count);
  // Faults of one endpoint (tests): a stall fails every transfer with
  // USBD_STATUS_STALL_PID until a reset of the pipe clears it, refusing the
  // first `refusedResets` resets; a transfer error fails the transfer whole
  // (nothing of it reaches the device) and halts a bulk or interrupt
  // endpoint the same way; a packet error marks an isochronous packet
  // (its bytes still there) with an error status.
  void StallEndpoint(PDEVICE_OBJECT pdo, UCHAR endpoint, int refusedResets);
  void FailNextTransfers(PDEVICE_OBJECT pdo, UCHAR endpoint, int count);
  void FailNextPackets(PDEVICE_OBJECT pdo, UCHAR endpoint, int count);
  // Waits (real time) until the bus has worked every microframe up to the
  // machine clock's now and has nothing left to do.
  void Settle();
  // Transfers waiting with the bus.
  size_t PendingTransfers() const;

 private:
  struct Pipe {
    PDEVICE_OBJECT pdo;
    UCHAR endpoint;
    USBD_PIPE_TYPE type;
    ULONG capacity;  // bytes a microframe
    int64_t nextIsoch = -1;  // the microframe after the last queued isochronous transfer
    int64_t step = 1;        // microframes between packets: 8 for a full-speed device
  };
  struct Transfer {
    PIRP irp;
    PURB urb;
    Pipe* pipe;
    int64_t first;  // isochronous: the microframe of packet 0
    ULONG next = 0;
  };
  struct EndpointFault {
    bool halted = false;
    USBD_STATUS haltStatus = USBD_STATUS_STALL_PID;
    int refusedResets = 0;
    int failTransfers = 0;
    int failPackets = 0;
  };
  struct ChildInfo {
    std::shared_ptr<hardware::UsbUnit> unit;
    int failIsoch = 0;
    std::map<UCHAR, EndpointFault> faults;
  };
  using Completion = std::function<void()>;

  static NTSTATUS Complete(PIRP irp, PURB urb, NTSTATUS status, USBD_STATUS usbd);
  NTSTATUS Pend(PIRP irp, Completion work);
  void Post(Completion work);
  void Run();
  void Work();
  // One pass over the pipes at microframe m: bulk messages, and (when
  // `isoch`) the isochronous packets of m. Under fLock; the completions to
  // run outside it go to `done`.
  void Pass(int64_t m, bool isoch, std::vector<Completion>& done);
  NTSTATUS SelectConfiguration(PDEVICE_OBJECT pdo, PIRP irp, PURB urb);
  NTSTATUS GetDescriptor(PDEVICE_OBJECT pdo, PIRP irp, PURB urb);
  NTSTATUS Submit(PDEVICE_OBJECT pdo, PIRP irp, PURB urb);
  NTSTATUS ResetPipe(PDEVICE_OBJECT pdo, PIRP irp, PURB urb);
  // Whether the next transfer of the endpoint fails whole, and with what;
  // takes one of the injected transfer errors. Under fLock.
  bool TakeTransferFault(ChildInfo& child, const Pipe& pipe, USBD_STATUS* usbd);
  void DropPipes(PDEVICE_OBJECT pdo, std::vector<Completion>& done, USBD_STATUS usbd);
  Pipe* FindPipe(PDEVICE_OBJECT pdo, USBD_PIPE_HANDLE handle);
  int64_t NowMicroframe() const;

  static NTSTATUS QueryBusTime(PVOID context, PULONG frame);
  static NTSTATUS QueryBusInformation(PVOID context, ULONG level, PVOID buffer, PULONG bufferLength,
                                      PULONG actualLength);
  static BOOLEAN IsDeviceHighSpeed(PVOID context);
  static VOID GetUsbdiVersion(PVOID context, USBD_VERSION_INFORMATION* information, PULONG capabilities);
  static NTSTATUS SubmitIsoOutUrb(PVOID context, PURB urb);
  static VOID Reference(PVOID context);
  static VOID Dereference(PVOID context);

  mutable std::mutex fLock;
  std::mutex fQueueLock;
  std::condition_variable fWake;
  std::condition_variable fIdle;
  std::deque<Completion> fWork;
  bool fBusy = false;
  bool fStop = false;
  std::thread fThread;

  std::map<PDEVICE_OBJECT, ChildInfo> fChildren;
  std::set<Pipe*> fPipes;
  std::map<Pipe*, std::deque<Transfer>> fTransfers;
  int64_t fMicroframe = -1;  // the last microframe worked
  ULONG fFrameBase = 0;
  bool fHighSpeed = true;
  std::u16string fControllerName = u"Zarn USB 2.0 Enhanced Host Controller";
};

BusUsb* CurrentUsbBus();
void StartUsbBus();
void StopUsbBus();

}  // namespace platform::bus
