// The object of one USB MIDI interface (the three families derive from
// it): the descriptors it was built from, the chosen USB interface, the
// configuration counted by the open ports, the table of open ports and
// what each family does differently: its identity, its pipes and its
// framing of the USB packets.
#pragma once

#include "drivers/midi/include/UsbMidi.h"
#include "drivers/midi/usb/UsbMidiPool.h"
#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

class UsbMidiPortObject;
struct UsbMidiTransfer;

// What the device asks of the functional device that owns it.
class UsbMidiHost {
 public:
  virtual PDEVICE_OBJECT LowerDevice() = 0;
  virtual PDEVICE_OBJECT FunctionDevice() = 0;
  // A reference on the remove lock; false once the device is removed.
  virtual bool AcquireRemoveLock() = 0;
  virtual void ReleaseRemoveLock() = 0;
  virtual bool IsRemoved() = 0;
  virtual ULONG DeviceIndex() = 0;

 protected:
  ~UsbMidiHost() = default;
};

// The descriptors of one interface, read at start.
struct UsbMidiDescriptors : UsbMidiPoolObject {
  USB_DEVICE_DESCRIPTOR device;
  UCHAR* configuration = nullptr;  // wTotalLength bytes, pool
  ULONG configurationLength = 0;
  WCHAR product[103] = {};
  NTSTATUS status = STATUS_SUCCESS;
  ~UsbMidiDescriptors() { UsbMidiFree(configuration); }
  // Reads the three from the device below; null when they cannot be read.
  static UsbMidiDescriptors* Read(PDEVICE_OBJECT lower);
};

// A pipe's parameters (one set per direction of a port).
struct UsbMidiPipeParameters {
  USBD_PIPE_INFORMATION endpoint;
  ULONG packets;
  ULONG packetSize;
  ULONG transfers;
  ULONG recoveryLimit;
  ULONG latency;
};

// Synchronous URB down the stack, at passive level.
NTSTATUS UsbMidiSubmitUrb(PDEVICE_OBJECT lower, PURB urb);

class UsbMidiDeviceBase : public UsbMidiDevice, public UsbMidiPoolObject {
 public:
  static constexpr ULONG kMaxPorts = 16;

  UsbMidiDeviceBase(UsbMidiHost* host, UsbMidiDescriptors* descriptors);
  virtual ~UsbMidiDeviceBase();

  // ---- UsbMidiDevice ----
  NTSTATUS QueryInterface(const GUID& interfaceId, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  NTSTATUS GetDeviceInfo(UsbMidiDeviceInfo* info) override;
  NTSTATUS OpenPort(ULONG index, MidiPortListener* listener, UsbMidiPort** port) override;
  NTSTATUS Start() override;
  void Stop() override;
  void MarkRemoved() override;
  void PausePorts() override;
  void ResumePorts() override;
  NTSTATUS SetPortValues(ULONG third, ULONG second) override;
  ULONG GetKind() override { return fKind; }
  virtual NTSTATUS Identify() = 0;
  virtual NTSTATUS SelectPipes(ULONG index, UsbMidiPipeParameters* in, UsbMidiPipeParameters* out);
  NTSTATUS CreateConfiguration();
  virtual NTSTATUS CreatePort(ULONG index, MidiPortListener* listener, const UsbMidiPipeParameters& in,
                              const UsbMidiPipeParameters& out, UsbMidiPortObject** port);

  // ---- framing (the families') ----
  // Builds the packets of a write of `count` bytes into the transfer's
  // buffer and packet descriptors; answers the bytes taken.
  virtual ULONG FrameWrite(UsbMidiTransfer& transfer, const UCHAR* bytes, ULONG count, ULONG frame) = 0;
  // Hands a completed read to the listener.
  virtual void ParseRead(UsbMidiTransfer& transfer, MidiPortListener* listener) = 0;
  virtual bool HasBudget() const { return false; }

  // ---- for ports and pipes ----
  bool IsStarted() const { return fStarted != 0; }
  UsbMidiHost* Host() { return fHost; }
  ULONG NextSequence() { return static_cast<ULONG>(InterlockedIncrement(&fSequence)); }
  void ReleaseConfiguration();
  void AddConfigurationReference();
  bool RegisterPort(ULONG index, UsbMidiPortObject* port);
  void UnregisterPort(ULONG index, UsbMidiPortObject* port);
  ULONG PortCount() const { return fPorts; }
  const UsbMidiDescriptors& Descriptors() const { return *fDescriptors; }

 protected:
  // The third argument of every OnData call.
  static constexpr ULONGLONG kNoTime = 0;
  // A recovery is asked while at most this many restarts in a row failed.
  static constexpr ULONG kRecoveryLimit = 5;
  static UsbMidiPipeParameters Parameters(const USBD_PIPE_INFORMATION& endpoint, ULONG packets, ULONG size,
                                          ULONG transfers, ULONG latency) {
    return {endpoint, packets, size, transfers, kRecoveryLimit, latency};
  }
  // The isochronous URB of a write: `packets` packets over `length` bytes.
  static void BuildIsoch(UsbMidiTransfer& t, USBD_PIPE_HANDLE pipe, ULONG packets, ULONG length);

  // Finds the family's interface in the configuration; null for none.
  void ChooseInterface(LONG number, LONG alternate, LONG cls, LONG subclass, LONG protocol, ULONG minEndpoints,
                       ULONG maxEndpoints);
  // Makes the chosen interface the configuration's only one.
  void RewriteAsOnlyInterface();
  // The n-th pipe of a type and direction among the chosen interface's.
  const USBD_PIPE_INFORMATION* FindPipe(ULONG n, USBD_PIPE_TYPE type, bool in) const;

  UsbMidiHost* fHost;
  UsbMidiDescriptors* fDescriptors;
  USB_INTERFACE_DESCRIPTOR* fInterface = nullptr;
  ULONG fKind = 0;
  ULONG fPorts = 0;
  ULONG fSecond = 0;
  ULONG fThird = 0;
  ULONG fMode = 2;

 private:
  volatile LONG fReferences = 1;
  volatile LONG fStarted = 0;
  volatile LONG fRemoved = 0;
  volatile LONG fSequence = 0;
  KMUTEX fMutex;
  // The configuration: its references, request and chosen interface's
  // information (in the request).
  LONG fConfigurationRefs = 0;
  PURB fConfiguration = nullptr;
  USBD_INTERFACE_INFORMATION* fInterfaceInfo = nullptr;
  bool fHoldsRemoveLock = false;
  UsbMidiPortObject* fOpen[kMaxPorts] = {};
  KSPIN_LOCK fPortsLock;
};

// The family of a device subclass (3 mask, 1 select, 2 single); null with
// STATUS_NO_SUCH_DEVICE for any other, STATUS_INSUFFICIENT_RESOURCES when
// short of pool. Takes over the descriptors either way.
UsbMidiDeviceBase* MakeUsbMidiDevice(UsbMidiHost* host, UsbMidiDescriptors* descriptors, NTSTATUS* status);
