// The interface MIDI driver (zfwamidi) on the interface driver's MIDI bus
// child: one port-class MIDI subdevice per attached interface that carries
// MIDI, named by the interface's device name. Output goes to the interface
// driver with SendMidiBytes, input arrives in its notifications of up to
// four bytes; every call goes through the driver-wide kernel client.
#pragma once

#include "platform/wdm/DriverPackage.h"
#include "drivers/bus/include/ChildBus.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/midi/port/MidiTextBuffer.h"
#include "platform/ks/portcls.h"
#include "platform/wdm/io.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/ke.h"

namespace platform::wdm {
class Machine;
}

class InterfaceMidiStream;

struct InterfaceMidiPortRecord {
  static constexpr ULONG kReceivers = 8;
  uint64_t deviceId = 0;
  MidiTextBuffer friendly;
  MidiTextBuffer subdevice;
  ULONG opens = 0;  // streams open on the port: enabled from the first to the last
  InterfaceMidiStream* receivers[kReceivers] = {};
  // The port of the open render stream (no reference: the stream's
  // miniport holds it while the stream is registered), and whether bytes
  // the interface could not take wait in it.
  PPORTMIDI renderPort = nullptr;
  bool renderPending = false;
};

class InterfaceMidiAdapter final : public IUnknown, public ChildContext {
 public:
  static constexpr ULONG kMaxRecords = 8;

  InterfaceMidiAdapter();
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  bool Reattach() override;
  void Detach() override;

  NTSTATUS Start(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources);
  InterfaceMidiPortRecord* Record(ULONG index) { return index < fCount ? &fRecords[index] : nullptr; }
  ULONG RecordCount() const { return fCount; }
  // Stream registration and removal.
  void AddStream(InterfaceMidiStream* stream, ULONG record, bool capture);
  void RemoveStream(InterfaceMidiStream* stream, ULONG record, bool capture);
  // Answers the bytes the interface took.
  ULONG Send(ULONG record, const UCHAR* bytes, ULONG count);
  // A render stream left bytes in its port (the interface took part of a
  // write, or none above passive level): every millisecond until a write
  // takes all it is offered, the port offers them again at passive level,
  // where the interface driver's operations run.
  void RenderPending(ULONG record, PPORTMIDI port, bool pending);

  void OnMidiIn(uint64_t source, uint32_t packed, uint32_t count);

 private:
  ~InterfaceMidiAdapter();
  // The MIDI-capable interfaces in enumeration order (ids and names).
  ULONG Enumerate(uint64_t* ids, MidiTextBuffer* names, ULONG room);
  NTSTATUS CreatePort(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources, ULONG index,
                      const char16_t* instance);

  static void RetryDpc(PKDPC dpc, PVOID context, PVOID, PVOID);
  static void RetryWork(PDEVICE_OBJECT device, PVOID context);
  bool AnyRenderPending();

  volatile LONG fReferences = 1;
  KTIMER fRetryTimer{};
  KDPC fRetryDpc{};
  PIO_WORKITEM fRetryItem = nullptr;
  volatile LONG fRetryArmed = 0;
  volatile LONG fRetryQueued = 0;
  StatusBlock fStatus{};
  uint32_t fClientId = 0;
  InterfaceMidiPortRecord fRecords[kMaxRecords];
  ULONG fCount = 0;
  ULONG fOpen = 0;
  KSPIN_LOCK fLock = 0;
};

NTSTATUS ZfwaMidiDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
inline constexpr char16_t kZfwaMidiServiceName[] = u"zfwamidi";
// The package: its driver file is zfwamidi.sys (its children's IDs are the
// machine's installed drivers').
inline platform::wdm::DriverPackage ZfwaMidiDriverPackage() { return {kZfwaMidiServiceName, u"zfwamidi.sys", {}, {}}; }
// Registers the driver with the machine under "zfwamidi".
void InstallZfwaMidiDriver(platform::wdm::Machine& machine);
// Whether MIDI moves (cleared by the interface driver's device-list event
// and by detach, set again by a successful reattach).
bool ZfwaMidiTransferEnabled();
