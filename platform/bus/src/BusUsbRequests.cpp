#include "platform/bus/src/BusUsbRequests.h"

#include <algorithm>
#include <cstring>

#include "hardware/usb/UsbUnit.h"
#include "platform/win32/clock.h"

const GUID USB_BUS_INTERFACE_USBDI_GUID = {0xB1A96A13, 0x3DE0, 0x4574, {0x9B, 0x01, 0xC0, 0x8F, 0xEA, 0xB3, 0x18, 0xD6}};

namespace platform::bus {

namespace {

constexpr int64_t kTicksPerMicroframe = platform::kTicksPerSecond / 8000;
constexpr int64_t kTicksPerFrame = platform::kTicksPerSecond / 1000;

std::unique_ptr<BusUsb> gBus;

uint8_t* BufferOf(PVOID buffer, PMDL mdl) {
  if (buffer) return static_cast<uint8_t*>(buffer);
  return mdl ? static_cast<uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority)) : nullptr;
}

ULONG CapacityOf(USHORT wMaxPacketSize) { return (wMaxPacketSize & 0x7FFu) * (1 + ((wMaxPacketSize >> 11) & 3)); }

}  // namespace

BusUsb* CurrentUsbBus() { return gBus.get(); }
void StartUsbBus() { gBus = std::make_unique<BusUsb>(); }
void StopUsbBus() { gBus.reset(); }

BusUsb::BusUsb() { fThread = std::thread([this] { Run(); }); }

BusUsb::~BusUsb() {
  {
    std::lock_guard<std::mutex> lock(fQueueLock);
    fStop = true;
  }
  fWake.notify_all();
  fThread.join();
  for (Pipe* p : fPipes) delete p;
}

void BusUsb::AddChild(PDEVICE_OBJECT pdo, std::shared_ptr<hardware::UsbUnit> unit) {
  std::lock_guard<std::mutex> lock(fLock);
  fChildren[pdo] = ChildInfo{std::move(unit), 0, {}};
}

void BusUsb::RemoveChild(PDEVICE_OBJECT pdo) {
  std::vector<Completion> done;
  {
    std::lock_guard<std::mutex> lock(fLock);
    fChildren.erase(pdo);
    DropPipes(pdo, done, USBD_STATUS_DEVICE_GONE);
  }
  for (auto& d : done) Post(std::move(d));
}

int64_t BusUsb::NowMicroframe() const { return platform::Clock::Now() / kTicksPerMicroframe; }

ULONG BusUsb::FrameNumber() const {
  std::lock_guard<std::mutex> lock(fLock);
  return static_cast<ULONG>(fFrameBase + static_cast<uint64_t>(platform::Clock::Now() / kTicksPerFrame));
}

void BusUsb::SetFrameBase(ULONG base) {
  std::lock_guard<std::mutex> lock(fLock);
  fFrameBase = base;
}

void BusUsb::SetHighSpeed(bool highSpeed) {
  std::lock_guard<std::mutex> lock(fLock);
  fHighSpeed = highSpeed;
}

void BusUsb::SetControllerName(const std::u16string& name) {
  std::lock_guard<std::mutex> lock(fLock);
  fControllerName = name;
}

void BusUsb::FailNextIsoch(PDEVICE_OBJECT pdo, int count) {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fChildren.find(pdo);
  if (it != fChildren.end()) it->second.failIsoch = count;
}

void BusUsb::StallEndpoint(PDEVICE_OBJECT pdo, UCHAR endpoint, int refusedResets) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    auto it = fChildren.find(pdo);
    if (it == fChildren.end()) return;
    EndpointFault& f = it->second.faults[endpoint];
    f.halted = true;
    f.haltStatus = USBD_STATUS_STALL_PID;
    f.refusedResets = refusedResets;
  }
  Post(nullptr);
}

void BusUsb::FailNextTransfers(PDEVICE_OBJECT pdo, UCHAR endpoint, int count) {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fChildren.find(pdo);
  if (it != fChildren.end()) it->second.faults[endpoint].failTransfers = count;
}

void BusUsb::FailNextPackets(PDEVICE_OBJECT pdo, UCHAR endpoint, int count) {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fChildren.find(pdo);
  if (it != fChildren.end()) it->second.faults[endpoint].failPackets = count;
}

bool BusUsb::TakeTransferFault(ChildInfo& child, const Pipe& pipe, USBD_STATUS* usbd) {
  auto it = child.faults.find(pipe.endpoint);
  if (it == child.faults.end()) return false;
  EndpointFault& f = it->second;
  if (f.halted) {
    *usbd = f.haltStatus;
    return true;
  }
  if (f.failTransfers <= 0) return false;
  --f.failTransfers;
  *usbd = USBD_STATUS_DEV_NOT_RESPONDING;
  // A bulk or interrupt endpoint halts on an error until its pipe is reset.
  if (pipe.type != UsbdPipeTypeIsochronous) {
    f.halted = true;
    f.haltStatus = USBD_STATUS_DEV_NOT_RESPONDING;
  }
  return true;
}

size_t BusUsb::PendingTransfers() const {
  std::lock_guard<std::mutex> lock(fLock);
  size_t n = 0;
  for (const auto& [pipe, list] : fTransfers) n += list.size();
  return n;
}

// ---- the bus thread ----

NTSTATUS BusUsb::Complete(PIRP irp, PURB urb, NTSTATUS status, USBD_STATUS usbd) {
  if (urb) urb->UrbHeader.Status = usbd;
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

void BusUsb::Post(Completion work) {
  {
    std::lock_guard<std::mutex> lock(fQueueLock);
    fWork.push_back(std::move(work));
  }
  fWake.notify_all();
}

NTSTATUS BusUsb::Pend(PIRP irp, Completion work) {
  IoMarkIrpPending(irp);
  Post(std::move(work));
  return STATUS_PENDING;
}

void BusUsb::Run() {
  for (;;) {
    bool streaming;
    {
      std::lock_guard<std::mutex> lock(fLock);
      streaming = !fTransfers.empty();
    }
    {
      std::unique_lock<std::mutex> lock(fQueueLock);
      if (fWork.empty() && !fStop) {
        fBusy = false;
        fIdle.notify_all();
        if (streaming && !platform::Clock::IsManual())
          fWake.wait_for(lock, std::chrono::milliseconds(1));
        else
          fWake.wait(lock);
      }
      if (fStop) break;
      fBusy = true;
    }
    Work();
  }
  std::lock_guard<std::mutex> lock(fQueueLock);
  fBusy = false;
  fIdle.notify_all();
}

void BusUsb::Work() {
  int64_t target = 0;
  for (;;) {
    // Queued work first (a new transfer joins its pipe), then the
    // microframes up to the clock, one at a time so that what their
    // completions submit takes part in the next.
    std::deque<Completion> work;
    {
      std::lock_guard<std::mutex> lock(fQueueLock);
      work.swap(fWork);
    }
    // The clock is read after the queue is taken: a `Settle` posted while
    // this pass ran (the clock moved since it began) reads the clock before
    // it posts, so the pass that takes its post works up to that time, not
    // only to where the pass stood when it began (which left the settle
    // waiting on an idle bus for ever).
    target = std::max(target, NowMicroframe());
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (auto& w : work)
      if (w) w();
    std::vector<Completion> done;
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (fMicroframe < 0) fMicroframe = target;
      Pass(fMicroframe, false, done);
      while (done.empty() && fMicroframe < target) {
        if (fTransfers.empty()) {
          fMicroframe = target;
          break;
        }
        ++fMicroframe;
        Pass(fMicroframe, true, done);
      }
    }
    for (auto& d : done) d();
    KeLowerIrql(old);
    bool more;
    {
      std::lock_guard<std::mutex> lock(fQueueLock);
      more = !fWork.empty();
    }
    if (!more && done.empty()) return;
  }
}

void BusUsb::Pass(int64_t m, bool isoch, std::vector<Completion>& done) {
  for (auto it = fTransfers.begin(); it != fTransfers.end();) {
    Pipe* pipe = it->first;
    auto& list = it->second;
    auto child = fChildren.find(pipe->pdo);
    hardware::UsbUnit* unit = child == fChildren.end() ? nullptr : child->second.unit.get();
    while (!list.empty() && unit) {
      Transfer& t = list.front();
      if (pipe->type == UsbdPipeTypeIsochronous) {
        if (!isoch || m < t.first) break;
        if (unit->HoldsIsoch(pipe->endpoint)) break;
        auto& x = t.urb->UrbIsochronousTransfer;
        const int64_t step = pipe->step;
        USBD_STATUS fault = USBD_STATUS_SUCCESS;
        if (t.next == 0 && TakeTransferFault(child->second, *pipe, &fault)) {
          PIRP irp = t.irp;
          PURB urb = t.urb;
          done.push_back([irp, urb, fault] { Complete(irp, urb, STATUS_UNSUCCESSFUL, fault); });
          list.pop_front();
          continue;
        }
        uint8_t* buffer = BufferOf(x.TransferBuffer, x.TransferBufferMDL);
        const bool in = USB_ENDPOINT_DIRECTION_IN(pipe->endpoint);
        // Packets whose microframe went by before the bus got to them.
        while (t.next < x.NumberOfPackets && t.first + t.next * step < m) {
          x.IsoPacket[t.next].Status = USBD_STATUS_ISO_NOT_ACCESSED_LATE;
          if (in) x.IsoPacket[t.next].Length = 0;
          ++x.ErrorCount;
          ++t.next;
        }
        if (t.next < x.NumberOfPackets && t.first + t.next * step == m) {
          USBD_ISO_PACKET_DESCRIPTOR& p = x.IsoPacket[t.next];
          const ULONG end = t.next + 1 < x.NumberOfPackets ? x.IsoPacket[t.next + 1].Offset : x.TransferBufferLength;
          const ULONG room = std::min<ULONG>(end > p.Offset ? end - p.Offset : 0, pipe->capacity);
          if (in) {
            p.Length = buffer ? unit->IsochIn(pipe->endpoint, m, buffer + p.Offset, room) : 0;
          } else {
            unit->IsochOut(pipe->endpoint, m, buffer ? buffer + p.Offset : nullptr, std::min(p.Length, room));
          }
          p.Status = USBD_STATUS_SUCCESS;
          auto f = child->second.faults.find(pipe->endpoint);
          if (f != child->second.faults.end() && f->second.failPackets > 0) {
            --f->second.failPackets;
            p.Status = USBD_STATUS_CRC;
            ++x.ErrorCount;
          }
          ++t.next;
        }
        if (t.next < x.NumberOfPackets) break;
        PIRP irp = t.irp;
        PURB urb = t.urb;
        const bool fail = child->second.failIsoch > 0;
        if (fail) --child->second.failIsoch;
        // The device's own test modes: a transfer that completes with a
        // status of its choosing, or with packets counted in error.
        hardware::UsbUnit::IsochOutcome outcome;
        const bool odd = unit->TakeIsochOutcome(pipe->endpoint, &outcome);
        if (odd) x.ErrorCount += outcome.errors;
        const NTSTATUS chosen = odd ? static_cast<NTSTATUS>(outcome.status) : STATUS_SUCCESS;
        done.push_back([irp, urb, fail, chosen] {
          if (fail)
            Complete(irp, urb, STATUS_UNSUCCESSFUL, USBD_STATUS_ERROR_BUSY);
          else if (chosen != STATUS_SUCCESS)
            Complete(irp, urb, chosen, USBD_STATUS_INVALID_PARAMETER);
          else
            Complete(irp, urb, STATUS_SUCCESS, USBD_STATUS_SUCCESS);
        });
        list.pop_front();
        continue;
      }
      auto& x = t.urb->UrbBulkOrInterruptTransfer;
      USBD_STATUS fault = USBD_STATUS_SUCCESS;
      if (TakeTransferFault(child->second, *pipe, &fault)) {
        PIRP irp = t.irp;
        PURB urb = t.urb;
        x.TransferBufferLength = 0;
        done.push_back([irp, urb, fault] { Complete(irp, urb, STATUS_UNSUCCESSFUL, fault); });
        list.pop_front();
        continue;
      }
      uint8_t* buffer = BufferOf(x.TransferBuffer, x.TransferBufferMDL);
      if (x.TransferFlags & USBD_TRANSFER_DIRECTION_IN) {
        std::vector<uint8_t> message;
        if (!unit->TakeIn(pipe->endpoint, m, &message)) break;
        const ULONG n = std::min<ULONG>(x.TransferBufferLength, static_cast<ULONG>(message.size()));
        if (buffer && n) std::memcpy(buffer, message.data(), n);
        x.TransferBufferLength = n;
      } else {
        unit->BulkOut(pipe->endpoint, m, buffer, buffer ? x.TransferBufferLength : 0);
      }
      PIRP irp = t.irp;
      PURB urb = t.urb;
      done.push_back([irp, urb] { Complete(irp, urb, STATUS_SUCCESS, USBD_STATUS_SUCCESS); });
      list.pop_front();
    }
    if (list.empty())
      it = fTransfers.erase(it);
    else
      ++it;
  }
}

void BusUsb::Settle() {
  const int64_t target = NowMicroframe();
  Post(nullptr);
  std::unique_lock<std::mutex> lock(fQueueLock);
  fIdle.wait(lock, [this, target] {
    if (fStop) return true;
    if (fBusy || !fWork.empty()) return false;
    std::lock_guard<std::mutex> state(fLock);
    return fMicroframe >= target;
  });
}

// ---- requests ----

BusUsb::Pipe* BusUsb::FindPipe(PDEVICE_OBJECT pdo, USBD_PIPE_HANDLE handle) {
  auto* pipe = static_cast<Pipe*>(handle);
  return fPipes.count(pipe) && pipe->pdo == pdo ? pipe : nullptr;
}

void BusUsb::DropPipes(PDEVICE_OBJECT pdo, std::vector<Completion>& done, USBD_STATUS usbd) {
  for (auto it = fPipes.begin(); it != fPipes.end();) {
    Pipe* pipe = *it;
    if (pipe->pdo != pdo) {
      ++it;
      continue;
    }
    auto list = fTransfers.find(pipe);
    if (list != fTransfers.end()) {
      for (Transfer& t : list->second) {
        PIRP irp = t.irp;
        PURB urb = t.urb;
        done.push_back([irp, urb, usbd] { Complete(irp, urb, STATUS_CANCELLED, usbd); });
      }
      fTransfers.erase(list);
    }
    delete pipe;
    it = fPipes.erase(it);
  }
}

NTSTATUS BusUsb::Serve(PDEVICE_OBJECT pdo, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  if (code == IOCTL_INTERNAL_USB_RESET_PORT) {
    std::shared_ptr<hardware::UsbUnit> unit;
    {
      std::lock_guard<std::mutex> lock(fLock);
      auto it = fChildren.find(pdo);
      if (it != fChildren.end()) unit = it->second.unit;
    }
    if (!unit) return Complete(irp, nullptr, STATUS_NO_SUCH_DEVICE, 0);
    return Pend(irp, [irp, unit] {
      unit->ResetPort();
      Complete(irp, nullptr, STATUS_SUCCESS, 0);
    });
  }
  if (code != IOCTL_INTERNAL_USB_SUBMIT_URB) return Complete(irp, nullptr, STATUS_NOT_SUPPORTED, 0);
  auto* urb = static_cast<PURB>(stack->Parameters.Others.Argument1);
  if (!urb) return Complete(irp, nullptr, STATUS_INVALID_PARAMETER, 0);
  switch (urb->UrbHeader.Function) {
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
      return GetDescriptor(pdo, irp, urb);
    case URB_FUNCTION_SELECT_CONFIGURATION:
      return SelectConfiguration(pdo, irp, urb);
    case URB_FUNCTION_ABORT_PIPE: {
      std::vector<Completion> done;
      {
        std::lock_guard<std::mutex> lock(fLock);
        Pipe* pipe = FindPipe(pdo, urb->UrbPipeRequest.PipeHandle);
        if (!pipe) return Complete(irp, urb, STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PIPE_HANDLE);
        auto list = fTransfers.find(pipe);
        if (list != fTransfers.end()) {
          for (Transfer& t : list->second) {
            PIRP pending = t.irp;
            PURB pendingUrb = t.urb;
            done.push_back([pending, pendingUrb] { Complete(pending, pendingUrb, STATUS_CANCELLED, USBD_STATUS_CANCELED); });
          }
          fTransfers.erase(list);
        }
        pipe->nextIsoch = -1;
      }
      // The aborted transfers complete before the abort does.
      return Pend(irp, [done = std::move(done), irp, urb] {
        for (auto& d : done) d();
        Complete(irp, urb, STATUS_SUCCESS, USBD_STATUS_SUCCESS);
      });
    }
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
    case URB_FUNCTION_ISOCH_TRANSFER:
      return Submit(pdo, irp, urb);
    case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
      urb->UrbGetCurrentFrameNumber.FrameNumber = FrameNumber();
      return Complete(irp, urb, STATUS_SUCCESS, USBD_STATUS_SUCCESS);
    case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL:
      return ResetPipe(pdo, irp, urb);
    default:
      return Complete(irp, urb, STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_URB_FUNCTION);
  }
}

NTSTATUS BusUsb::ResetPipe(PDEVICE_OBJECT pdo, PIRP irp, PURB urb) {
  std::lock_guard<std::mutex> lock(fLock);
  Pipe* pipe = FindPipe(pdo, urb->UrbPipeRequest.PipeHandle);
  if (!pipe) return Complete(irp, urb, STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PIPE_HANDLE);
  auto child = fChildren.find(pdo);
  if (child != fChildren.end()) {
    auto f = child->second.faults.find(pipe->endpoint);
    if (f != child->second.faults.end()) {
      if (f->second.halted && f->second.refusedResets > 0) {
        --f->second.refusedResets;
        return Complete(irp, urb, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID);
      }
      f->second.halted = false;
    }
  }
  pipe->nextIsoch = -1;
  return Complete(irp, urb, STATUS_SUCCESS, USBD_STATUS_SUCCESS);
}

NTSTATUS BusUsb::GetDescriptor(PDEVICE_OBJECT pdo, PIRP irp, PURB urb) {
  auto& request = urb->UrbControlDescriptorRequest;
  std::shared_ptr<hardware::UsbUnit> unit;
  {
    std::lock_guard<std::mutex> lock(fLock);
    auto it = fChildren.find(pdo);
    if (it != fChildren.end()) unit = it->second.unit;
  }
  if (!unit) return Complete(irp, urb, STATUS_NO_SUCH_DEVICE, USBD_STATUS_DEVICE_GONE);
  std::vector<uint8_t> bytes;
  if (request.DescriptorType == USB_DEVICE_DESCRIPTOR_TYPE && request.Index == 0) {
    const auto d = unit->DeviceDescriptorBytes();
    bytes.assign(d.begin(), d.end());
  } else if (request.DescriptorType == USB_CONFIGURATION_DESCRIPTOR_TYPE) {
    bytes = unit->ConfigurationDescriptorBytes(request.Index);
  } else if (request.DescriptorType == USB_STRING_DESCRIPTOR_TYPE) {
    bytes = unit->StringDescriptorBytes(request.Index, request.LanguageId);
  }
  if (bytes.empty()) return Complete(irp, urb, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID);
  uint8_t* target = BufferOf(request.TransferBuffer, request.TransferBufferMDL);
  if (!target) return Complete(irp, urb, STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PARAMETER);
  const ULONG n = std::min<ULONG>(request.TransferBufferLength, static_cast<ULONG>(bytes.size()));
  std::memcpy(target, bytes.data(), n);
  request.TransferBufferLength = n;
  return Complete(irp, urb, STATUS_SUCCESS, USBD_STATUS_SUCCESS);
}

NTSTATUS BusUsb::SelectConfiguration(PDEVICE_OBJECT pdo, PIRP irp, PURB urb) {
  auto& select = urb->UrbSelectConfiguration;
  std::vector<Completion> done;
  NTSTATUS status = STATUS_SUCCESS;
  USBD_STATUS usbd = USBD_STATUS_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(fLock);
    auto child = fChildren.find(pdo);
    if (child == fChildren.end()) return Complete(irp, urb, STATUS_NO_SUCH_DEVICE, USBD_STATUS_DEVICE_GONE);
    hardware::UsbUnit& unit = *child->second.unit;
    DropPipes(pdo, done, USBD_STATUS_CANCELED);
    if (!select.ConfigurationDescriptor) {
      // The unconfigured state.
      select.ConfigurationHandle = nullptr;
      unit.SetConfigured(false);
    } else {
      // The endpoints come from the configuration descriptor the driver
      // hands over (its fix-ups, such as interrupt endpoints opened as bulk,
      // included), as the host's stack takes them.
      const auto* given = reinterpret_cast<const uint8_t*>(select.ConfigurationDescriptor);
      const size_t total = static_cast<size_t>(given[2]) | static_cast<size_t>(given[3]) << 8;
      const std::vector<uint8_t> config =
          total >= 9 ? std::vector<uint8_t>(given, given + total) : unit.ConfigurationDescriptorBytes(0);
      const bool fullSpeed = !unit.IsHighSpeed();
      // Every interface the request lists (the first always; the next ones
      // as far as the URB's length reaches), each filled in turn.
      auto* const urbEnd = reinterpret_cast<uint8_t*>(urb) + urb->UrbHeader.Length;
      USBD_INTERFACE_INFORMATION* info = &select.Interface;
      for (bool first = true; status == STATUS_SUCCESS; first = false) {
        if (!first && (reinterpret_cast<uint8_t*>(info) + sizeof(USBD_INTERFACE_INFORMATION) > urbEnd ||
                       info->Length < sizeof(USBD_INTERFACE_INFORMATION)))
          break;
        // The chosen alternate's endpoints, in descriptor order.
        std::vector<const USB_ENDPOINT_DESCRIPTOR*> endpoints;
        bool found = false;
        for (size_t at = 0; at + 2 <= config.size() && config[at] >= 2; at += config[at]) {
          const uint8_t type = config[at + 1];
          if (type == USB_INTERFACE_DESCRIPTOR_TYPE && at + 9 <= config.size()) {
            if (found) break;
            found = config[at + 2] == info->InterfaceNumber && config[at + 3] == info->AlternateSetting;
          } else if (type == USB_ENDPOINT_DESCRIPTOR_TYPE && found && at + 7 <= config.size()) {
            endpoints.push_back(reinterpret_cast<const USB_ENDPOINT_DESCRIPTOR*>(&config[at]));
          }
        }
        const ULONG room = info->Length >= sizeof(USBD_INTERFACE_INFORMATION)
                               ? 1 + (info->Length - sizeof(USBD_INTERFACE_INFORMATION)) / sizeof(USBD_PIPE_INFORMATION)
                               : 0;
        if (!found || !unit.SelectInterface(info->InterfaceNumber, info->AlternateSetting)) {
          status = STATUS_INVALID_PARAMETER;
          usbd = USBD_STATUS_INVALID_PARAMETER;
        } else if (endpoints.size() > room) {
          status = STATUS_BUFFER_TOO_SMALL;
          usbd = USBD_STATUS_INVALID_PARAMETER;
        } else {
          select.ConfigurationHandle = &child->second;
          info->InterfaceHandle =
              reinterpret_cast<USBD_INTERFACE_HANDLE>(static_cast<uintptr_t>(0x1000 + info->AlternateSetting));
          info->NumberOfPipes = static_cast<ULONG>(endpoints.size());
          for (size_t i = 0; i < endpoints.size(); ++i) {
            USB_ENDPOINT_DESCRIPTOR e;
            std::memcpy(&e, endpoints[i], sizeof e);
            USBD_PIPE_INFORMATION& p = info->Pipes[i];
            auto* pipe = new Pipe{pdo, e.bEndpointAddress, static_cast<USBD_PIPE_TYPE>(e.bmAttributes & 3),
                                  CapacityOf(e.wMaxPacketSize)};
            pipe->step = fullSpeed ? 8 : 1;
            fPipes.insert(pipe);
            p.MaximumPacketSize = e.wMaxPacketSize;
            p.EndpointAddress = e.bEndpointAddress;
            p.Interval = e.bInterval;
            p.PipeType = pipe->type;
            p.PipeHandle = pipe;
          }
        }
        info = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(reinterpret_cast<uint8_t*>(info) + info->Length);
      }
      if (status == STATUS_SUCCESS) unit.SetConfigured(true);
    }
  }
  for (auto& d : done) Post(std::move(d));
  return Complete(irp, urb, status, usbd);
}

NTSTATUS BusUsb::Submit(PDEVICE_OBJECT pdo, PIRP irp, PURB urb) {
  const bool isoch = urb->UrbHeader.Function == URB_FUNCTION_ISOCH_TRANSFER;
  USBD_PIPE_HANDLE handle = isoch ? urb->UrbIsochronousTransfer.PipeHandle : urb->UrbBulkOrInterruptTransfer.PipeHandle;
  // A refusal completes after the bus's lock is let go: the completion
  // routine may put the transfer straight in again.
  NTSTATUS refusal = STATUS_SUCCESS;
  USBD_STATUS reason = 0;
  auto refuse = [&](NTSTATUS status, USBD_STATUS usbd) {
    refusal = status;
    reason = usbd;
  };
  {
    std::lock_guard<std::mutex> lock(fLock);
    Pipe* pipe = FindPipe(pdo, handle);
    if (!pipe) refuse(STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PIPE_HANDLE);
    else if (isoch != (pipe->type == UsbdPipeTypeIsochronous))
      refuse(STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PARAMETER);
    Transfer t{irp, urb, pipe, 0};
    if (pipe && NT_SUCCESS(refusal) && isoch) {
      auto& x = urb->UrbIsochronousTransfer;
      if (x.NumberOfPackets == 0 || x.NumberOfPackets > 1024 ||
          urb->UrbHeader.Length < sizeof(_URB_ISOCH_TRANSFER) + (x.NumberOfPackets - 1) * sizeof(USBD_ISO_PACKET_DESCRIPTOR)) {
        refuse(STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_PARAMETER);
      } else {
        const int64_t now = NowMicroframe();
        const int64_t nowFrame = platform::Clock::Now() / kTicksPerFrame;
        if (x.TransferFlags & USBD_START_ISO_TRANSFER_ASAP) {
          t.first = pipe->nextIsoch >= 0 ? pipe->nextIsoch : (nowFrame + 1) * 8;
        } else {
          const ULONG counter = static_cast<ULONG>(fFrameBase + static_cast<uint64_t>(nowFrame));
          t.first = (nowFrame + static_cast<int32_t>(x.StartFrame - counter)) * 8;
        }
        // A transfer whose every packet lies in the past is refused.
        if (t.first + (x.NumberOfPackets - 1) * pipe->step < now) {
          refuse(STATUS_UNSUCCESSFUL, USBD_STATUS_BAD_START_FRAME);
        } else {
          x.ErrorCount = 0;
          pipe->nextIsoch = t.first + x.NumberOfPackets * pipe->step;
        }
      }
    }
    if (NT_SUCCESS(refusal)) {
      urb->UrbHeader.Status = 0;
      IoMarkIrpPending(irp);
      fTransfers[pipe].push_back(t);
    }
  }
  if (!NT_SUCCESS(refusal)) return Complete(irp, urb, refusal, reason);
  Post(nullptr);
  return STATUS_PENDING;
}

// ---- the USBDI interface ----

VOID BusUsb::Reference(PVOID) {}
VOID BusUsb::Dereference(PVOID) {}

NTSTATUS BusUsb::QueryBusTime(PVOID, PULONG frame) {
  if (!frame || !gBus) return STATUS_INVALID_PARAMETER;
  *frame = gBus->FrameNumber();
  return STATUS_SUCCESS;
}

NTSTATUS BusUsb::QueryBusInformation(PVOID, ULONG level, PVOID buffer, PULONG bufferLength, PULONG actualLength) {
  if (!gBus || !bufferLength) return STATUS_INVALID_PARAMETER;
  if (level != 0 && level != 1) return STATUS_NOT_SUPPORTED;
  std::u16string name;
  {
    std::lock_guard<std::mutex> lock(gBus->fLock);
    name = gBus->fControllerName;
  }
  const ULONG nameBytes = static_cast<ULONG>(name.size() * sizeof(WCHAR));
  const ULONG needed = level == 0 ? 8 : 12 + nameBytes;
  if (actualLength) *actualLength = needed;
  if (!buffer || *bufferLength < (level == 0 ? 8u : 12u)) return STATUS_BUFFER_TOO_SMALL;
  auto* info = static_cast<USB_BUS_INFORMATION_LEVEL_1*>(buffer);
  info->TotalBandwidth = 480000000;
  info->ConsumedBandwidth = 0;
  if (level == 0) return STATUS_SUCCESS;
  info->ControllerNameLength = nameBytes;
  const ULONG room = *bufferLength - 12;
  std::memcpy(info->ControllerNameUnicodeString, name.data(), std::min(room, nameBytes));
  return room >= nameBytes ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
}

BOOLEAN BusUsb::IsDeviceHighSpeed(PVOID context) {
  if (!gBus) return FALSE;
  std::lock_guard<std::mutex> lock(gBus->fLock);
  auto it = gBus->fChildren.find(static_cast<PDEVICE_OBJECT>(context));
  return gBus->fHighSpeed && it != gBus->fChildren.end() && it->second.unit->IsHighSpeed();
}

VOID BusUsb::GetUsbdiVersion(PVOID, USBD_VERSION_INFORMATION* information, PULONG capabilities) {
  if (information) {
    information->USBDI_Version = 0x500;
    information->Supported_USB_Version = 0x200;
  }
  if (capabilities) *capabilities = 0;
}

NTSTATUS BusUsb::SubmitIsoOutUrb(PVOID, PURB) { return STATUS_NOT_SUPPORTED; }

bool BusUsb::QueryInterface(PDEVICE_OBJECT pdo, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const auto& q = stack->Parameters.QueryInterface;
  if (!q.InterfaceType || *q.InterfaceType != USB_BUS_INTERFACE_USBDI_GUID || !q.Interface) return false;
  const USHORT size = q.Version >= 1 ? sizeof(USB_BUS_INTERFACE_USBDI_V1) : sizeof(USB_BUS_INTERFACE_USBDI_V0);
  if (q.Size < size || q.Version > USB_BUSIF_USBDI_VERSION_1) {
    Complete(irp, nullptr, STATUS_NOT_SUPPORTED, 0);
    return true;
  }
  auto* i = reinterpret_cast<USB_BUS_INTERFACE_USBDI_V1*>(q.Interface);
  i->Size = size;
  i->Version = q.Version;
  i->BusContext = pdo;
  i->InterfaceReference = Reference;
  i->InterfaceDereference = Dereference;
  i->GetUSBDIVersion = GetUsbdiVersion;
  i->QueryBusTime = QueryBusTime;
  i->SubmitIsoOutUrb = SubmitIsoOutUrb;
  i->QueryBusInformation = QueryBusInformation;
  if (q.Version >= 1) i->IsDeviceHighSpeed = IsDeviceHighSpeed;
  Complete(irp, nullptr, STATUS_SUCCESS, 0);
  return true;
}

}  // namespace platform::bus
