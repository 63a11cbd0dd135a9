// The simulated machine's bus drivers: an IEEE 1394 bus, a USB bus and a
// PCI Express bus, each a root-enumerated controller whose driver reports
// one child (a physical device object) per unit that hardware::Hardware has
// plugged into that bus. Plugging or pulling a unit makes the bus invalidate
// its relations, and the Plug and Play manager builds or removes the
// child's stack.
//
// A child answers what function drivers ask of its bus:
//   all      IRP_MN_QUERY_ID (device, hardware, compatible and instance
//            IDs below), capabilities (unique id, surprise removal OK),
//            the target device relation, and power;
//   1394     IOCTL_1394_CLASS: REQUEST_GET_CONFIGURATION_INFO (sizes when
//            every buffer size is 0, then into the caller's buffers),
//            REQUEST_BUS_RESET, and the asynchronous, isochronous, address
//            range, host, speed and generation requests of 1394.h, which
//            complete on the bus's own thread at DISPATCH_LEVEL;
//   USB      IOCTL_INTERNAL_USB_SUBMIT_URB (descriptors, configuration
//            selection, pipe aborts, bulk, interrupt and isochronous
//            transfers on the microframe clock), IOCTL_INTERNAL_USB_RESET_PORT,
//            and IRP_MN_QUERY_INTERFACE for the USBDI interface;
//   PCI      IRP_MN_QUERY_INTERFACE for GUID_BUS_INTERFACE_STANDARD
//            (configuration space and the DMA adapter), IRP_MN_READ_CONFIG
//            and IRP_MN_WRITE_CONFIG, and IRP_MN_QUERY_RESOURCES: the
//            function's ranges (Port, Memory) and its shared, latched
//            Interrupt, which the start request carries raw and translated.
// IDs ("<hex>" is upper-case hex without leading zeros unless stated):
//   1394     device "1394\<spec id:6>&<sw version:6>", hardware IDs that and
//            "1394\<vendor id:6>&<model id:6>", compatible "1394\<spec id:6>",
//            instance the EUI-64 (16 digits);
//   USB      "USB\VID_<vid:4>&PID_<pid:4>&REV_<rev:4>", "USB\VID_<vid:4>&PID_<pid:4>",
//            compatible "USB\VID_<vid:4>", instance the serial (16 digits);
//   PCI      "PCI\VEN_<ven:4>&DEV_<dev:4>&SUBSYS_<ssid:4><ssvid:4>&REV_<rev:2>",
//            "PCI\VEN_<ven:4>&DEV_<dev:4>", compatible "PCI\VEN_<ven:4>",
//            instance the serial (16 digits).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hardware/Unit.h"
#include "platform/wdm/ntdef.h"

namespace hardware {
class Hardware;
}
namespace platform::wdm {
class Machine;
}
struct DEVICE_OBJECT;

namespace platform::bus {

class Buses {
 public:
  static constexpr const char16_t* k1394Service = u"Zarn1394Bus";
  static constexpr const char16_t* kUsbService = u"ZarnUsbBus";
  static constexpr const char16_t* kPciService = u"ZarnPciBus";

  // Registers the three bus drivers with the machine. One set of buses per
  // process at a time.
  Buses(platform::wdm::Machine& machine, hardware::Hardware& hardware);
  // Removes the controllers (and with them every child) and unloads the
  // bus drivers.
  ~Buses();
  Buses(const Buses&) = delete;
  Buses& operator=(const Buses&) = delete;

  // Adds the three controllers as root devices; each reports the units
  // plugged so far. Answers the first failure.
  NTSTATUS Start();
  // Removes the controllers and unloads their drivers; true when every
  // bus driver unloaded clean (`description` says what was left).
  bool Stop(std::string* description = nullptr);

  // The controller's physical device object (null while stopped).
  DEVICE_OBJECT* Controller(hardware::BusFamily family) const;
  // The child physical device object of a hardware slot, null when the bus
  // does not report one.
  DEVICE_OBJECT* ChildOf(uint32_t slotId) const;
  // Called for every set-power request that reaches a child, as it
  // arrives: the slot, whether it is a system request (else a device
  // request) and its state; null for none.
  using PowerWatcher = std::function<void(uint32_t slot, bool system, ULONG state)>;
  void SetPowerWatcher(PowerWatcher watcher);
  // IEEE 1394 bus resets so far and the current generation.
  uint32_t Generation1394() const;
  // A bus reset from outside (a test, the machine program).
  void Reset1394();
  // Waits (real time) until the 1394 bus has worked every cycle up to the
  // machine clock and every completion it owes.
  void Settle1394();
  // The 1394 bus's isochronous budget in bytes per frame, what is left of
  // it, the channels in use (bit n: channel n), and other knobs of the
  // simulated host controller.
  void SetBandwidthBudget1394(ULONG bytesPerFrame);
  ULONG BandwidthAvailable1394() const;
  uint64_t ChannelsInUse1394() const;
  void SetHostCapabilities1394(ULONG capabilities);
  void SetSpeed1394(ULONG speedFlags);
  size_t AddressRanges1394() const;
  size_t Resources1394() const;
  size_t AttachedLists1394() const;
  // While paused the 1394 bus completes nothing (for tests that need a
  // request to stay with the bus).
  void Pause1394(bool paused);
  // Waits (real time) until every PCI Express function has done its work
  // up to the machine clock, with the interrupts it raised serviced and
  // their DPCs run.
  void SettlePci();
  // Only the functions' own work up to the machine clock, for a machine
  // whose other timers never leave the kernel idle.
  void SettlePciWork();
  // Waits (real time) until the USB bus has worked every microframe up to
  // the machine clock and every completion it owes.
  void SettleUsb();
  // The USB frame counter's base (the counter is the frames since boot plus
  // it) and the counter now.
  void SetUsbFrameBase(ULONG base);
  ULONG UsbFrameNumber() const;
  // Whether the USB bus answers high speed, and its controller's name.
  void SetUsbHighSpeed(bool highSpeed);
  void SetUsbControllerName(const std::u16string& name);
  // The next `count` isochronous transfers of a slot's device fail.
  void FailNextUsbIsoch(uint32_t slotId, int count);
  // Faults of one endpoint of a slot's device: a stall (every transfer
  // fails with USBD_STATUS_STALL_PID until a reset of the pipe clears it;
  // the first `refusedResets` resets are refused), transfer errors (the
  // next `count` transfers fail whole and a bulk or interrupt endpoint
  // halts as on a stall), and packet errors (the next `count` isochronous
  // packets carry an error status).
  void StallUsbEndpoint(uint32_t slotId, UCHAR endpoint, int refusedResets = 0);
  void FailNextUsbTransfers(uint32_t slotId, UCHAR endpoint, int count);
  void FailNextUsbPackets(uint32_t slotId, UCHAR endpoint, int count);
  size_t UsbPendingTransfers() const;

  struct State;

 private:
  std::unique_ptr<State> fState;
};

}  // namespace platform::bus
