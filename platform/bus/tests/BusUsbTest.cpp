// The USB bus as a function driver sees it, with a first-generation unit
// behind it on the manual clock: descriptors and configuration selection,
// register messages over the bulk pipes, isochronous packets one a
// microframe from their start frame, pipe aborts, and the USBDI interface
// with its frame counter across the 32-bit wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "platform/bus/Buses.h"
#include "platform/bus/usb.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using hardware::FirstGenerationUsbUnit;

// A transfer on its way: the IRP, its event and the URB it carries.
struct Pending {
  KEVENT done;
  IO_STATUS_BLOCK io{};
  std::vector<uint8_t> urbBytes;
  PURB Urb() { return reinterpret_cast<PURB>(urbBytes.data()); }
  bool Done() { return KeReadStateEvent(&done) != 0; }
};

class UsbBus : public ::testing::Test {
 protected:
  void SetUp() override {
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    hardware::MachineDescription d;
    std::string error;
    ASSERT_TRUE(hardware::MachineDescription::Parse("usb Tavrikmk3Hybrid product=53 release=53 unique=0x53 sources=counter\n",
                                                    &d, &error))
        << error;
    fSlot = fHardware.Apply(d).at(0);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    fPdo = fBuses->ChildOf(fSlot);
    ASSERT_NE(fPdo, nullptr);
    fUnit = std::dynamic_pointer_cast<FirstGenerationUsbUnit>(fHardware.Find(fSlot));
    ASSERT_NE(fUnit, nullptr);
  }
  void TearDown() override {
    fBuses->SettleUsb();
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
  }

  std::unique_ptr<Pending> Send(ULONG code, const void* urb, size_t size) {
    auto p = std::make_unique<Pending>();
    p->urbBytes.assign(static_cast<const uint8_t*>(urb), static_cast<const uint8_t*>(urb) + size);
    KeInitializeEvent(&p->done, NotificationEvent, FALSE);
    PIRP irp = IoBuildDeviceIoControlRequest(code, fPdo, nullptr, 0, nullptr, 0, TRUE, &p->done, &p->io);
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = p->Urb();
    IoCallDriver(fPdo, irp);
    return p;
  }
  NTSTATUS Wait(Pending& p) {
    fBuses->SettleUsb();
    EXPECT_TRUE(p.Done());
    return p.io.Status;
  }
  void Step(int microframes) {
    for (int i = 0; i < microframes; ++i) {
      platform::Clock::Advance(1250);
      fBuses->SettleUsb();
    }
  }

  std::vector<uint8_t> Configuration() {
    std::vector<uint8_t> head(9);
    URB urb{};
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE, 0,
                                 0, head.data(), nullptr, 9, nullptr);
    auto p = Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb, sizeof urb);
    EXPECT_EQ(Wait(*p), STATUS_SUCCESS);
    std::vector<uint8_t> all(head[2] | head[3] << 8);
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE, 0,
                                 0, all.data(), nullptr, static_cast<ULONG>(all.size()), nullptr);
    p = Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb, sizeof urb);
    EXPECT_EQ(Wait(*p), STATUS_SUCCESS);
    return all;
  }
  // Selects an alternate; answers its pipes.
  std::vector<USBD_PIPE_INFORMATION> Select(uint8_t alternate, NTSTATUS* status = nullptr) {
    fConfig = Configuration();
    auto* config = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(fConfig.data());
    USBD_INTERFACE_LIST_ENTRY list[2] = {};
    list[0].InterfaceDescriptor = USBD_ParseConfigurationDescriptorEx(config, config, 0, alternate, -1, -1, -1);
    if (!list[0].InterfaceDescriptor) {
      if (status) *status = STATUS_INVALID_PARAMETER;
      return {};
    }
    PURB urb = USBD_CreateConfigurationRequestEx(config, list);
    auto p = Send(IOCTL_INTERNAL_USB_SUBMIT_URB, urb, urb->UrbHeader.Length);
    const NTSTATUS result = Wait(*p);
    if (status) *status = result;
    ExFreePool(urb);
    auto& info = p->Urb()->UrbSelectConfiguration.Interface;
    std::vector<USBD_PIPE_INFORMATION> pipes(info.Pipes, info.Pipes + (NT_SUCCESS(result) ? info.NumberOfPipes : 0));
    return pipes;
  }
  std::unique_ptr<Pending> Bulk(USBD_PIPE_HANDLE pipe, uint8_t* buffer, ULONG length, bool in) {
    URB urb{};
    UsbBuildInterruptOrBulkTransferRequest(&urb, sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER), pipe, buffer, nullptr,
                                           length, in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0,
                                           nullptr);
    return Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb, sizeof urb);
  }
  std::unique_ptr<Pending> Isoch(USBD_PIPE_HANDLE pipe, uint8_t* buffer, ULONG packets, ULONG bytesPerPacket,
                                 ULONG startFrame, bool in) {
    std::vector<uint8_t> bytes(152 + 12 * packets, 0);
    auto* urb = reinterpret_cast<PURB>(bytes.data());
    auto& x = urb->UrbIsochronousTransfer;
    urb->UrbHeader.Length = static_cast<USHORT>(bytes.size());
    urb->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
    x.PipeHandle = pipe;
    x.TransferFlags = in ? USBD_TRANSFER_DIRECTION_IN : 0;
    x.TransferBuffer = buffer;
    x.TransferBufferLength = packets * bytesPerPacket;
    x.StartFrame = startFrame;
    x.NumberOfPackets = packets;
    for (ULONG i = 0; i < packets; ++i) {
      x.IsoPacket[i].Offset = i * bytesPerPacket;
      x.IsoPacket[i].Length = in ? 0 : bytesPerPacket;
    }
    return Send(IOCTL_INTERNAL_USB_SUBMIT_URB, urb, bytes.size());
  }
  // A register message and its answer on the response pipe.
  std::vector<uint8_t> Exchange(const std::vector<USBD_PIPE_INFORMATION>& pipes, std::vector<uint8_t> message) {
    std::vector<uint8_t> answer(256);
    auto in = Bulk(pipes[1].PipeHandle, answer.data(), 256, true);
    auto out = Bulk(pipes[0].PipeHandle, message.data(), static_cast<ULONG>(message.size()), false);
    EXPECT_EQ(Wait(*out), STATUS_SUCCESS);
    EXPECT_EQ(Wait(*in), STATUS_SUCCESS);
    answer.resize(in->Urb()->UrbBulkOrInterruptTransfer.TransferBufferLength);
    return answer;
  }

  platform::testing::ScopedManualClock fClock;
  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  uint32_t fSlot = 0;
  PDEVICE_OBJECT fPdo = nullptr;
  std::shared_ptr<FirstGenerationUsbUnit> fUnit;
  std::vector<uint8_t> fConfig;
};

TEST_F(UsbBus, AlternatesOpenTheirPipesInOrderWithTheIsochronousCapacityOfTheMultiplierBits) {
  struct Case {
    uint8_t alternate;
    size_t pipes;
  };
  for (const Case c : {Case{0, 2}, Case{1, 5}, Case{2, 5}, Case{3, 5}}) {
    SCOPED_TRACE(static_cast<int>(c.alternate));
    NTSTATUS status = 0;
    const auto pipes = Select(c.alternate, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    ASSERT_EQ(pipes.size(), c.pipes);
    EXPECT_EQ(fUnit->Alternate(), c.alternate);
    EXPECT_EQ(pipes[0].EndpointAddress, 0x01);
    EXPECT_EQ(pipes[0].PipeType, UsbdPipeTypeBulk);
    EXPECT_EQ(pipes[1].EndpointAddress, 0x82);
    if (c.pipes < 5) continue;
    EXPECT_EQ(pipes[2].EndpointAddress, 0x03);
    EXPECT_EQ(pipes[2].PipeType, UsbdPipeTypeIsochronous);
    EXPECT_EQ(pipes[3].EndpointAddress, 0x84);
    EXPECT_EQ(pipes[4].EndpointAddress, 0x85);
    EXPECT_EQ(pipes[4].PipeType, UsbdPipeTypeInterrupt);
    const uint32_t g = c.alternate == 3 ? 32 : 8 * c.alternate;
    const uint32_t needed = g * FirstGenerationUsbUnit::FrameBytes(fUnit->GetProfile().FramesAt(g / 8).inSlots);
    const uint32_t capacity = (pipes[3].MaximumPacketSize & 0x7FF) * (1 + ((pipes[3].MaximumPacketSize >> 11) & 3));
    EXPECT_GE(capacity, needed);
    EXPECT_EQ(capacity, fUnit->AlternateCapacity(c.alternate, true));
    EXPECT_EQ(needed > 1024, (pipes[3].MaximumPacketSize >> 11) != 0) << "more than one transaction only when needed";
  }
  NTSTATUS status = 0;
  EXPECT_TRUE(Select(4, &status).empty());
}

TEST_F(UsbBus, RegisterMessagesArriveByteExactAndAreAnsweredWithTheirSequence) {
  const auto pipes = Select(0);
  ASSERT_EQ(pipes.size(), 2u);
  fUnit->SetRegister(0x10, 0xCAFEF00D);
  // A read of 0xF0000010 with sequence 7.
  const std::vector<uint8_t> read = {7, 4, 0x10, 0x00, 0x00, 0xF0};
  const auto answer = Exchange(pipes, read);
  EXPECT_EQ(answer, (std::vector<uint8_t>{7, 6, 0, 0, 0x10, 0, 0, 0xF0, 0x0D, 0xF0, 0xFE, 0xCA}));
  // A write of 0x11223344 to 0xF0000B14, acknowledged with its address at bytes 3-6.
  const std::vector<uint8_t> write = {8, 0, 0, 0, 0x14, 0x0B, 0, 0xF0, 0x44, 0x33, 0x22, 0x11};
  const auto ack = Exchange(pipes, write);
  ASSERT_GE(ack.size(), 7u);
  EXPECT_EQ(ack[0], 8);
  EXPECT_EQ(ack[1], 2);
  EXPECT_EQ((std::vector<uint8_t>(ack.begin() + 3, ack.begin() + 7)), (std::vector<uint8_t>{0x14, 0x0B, 0, 0xF0}));
  EXPECT_EQ(fUnit->Register(0x0B14), 0x11223344u);
  const auto received = fUnit->Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], read);
  EXPECT_EQ(received[1], write);
}

TEST_F(UsbBus, AResponseHeldLateArrivesOnlyWhenItsMicroframesHavePassed) {
  const auto pipes = Select(0);
  fUnit->SetReply(FirstGenerationUsbUnit::Reply::kLate, 1, 80);
  std::vector<uint8_t> answer(256);
  auto in = Bulk(pipes[1].PipeHandle, answer.data(), 256, true);
  std::vector<uint8_t> read = {1, 4, 0, 0, 0, 0xF0};
  auto out = Bulk(pipes[0].PipeHandle, read.data(), 6, false);
  EXPECT_EQ(Wait(*out), STATUS_SUCCESS);
  Step(79);
  EXPECT_FALSE(in->Done());
  Step(1);
  EXPECT_TRUE(in->Done());
}

TEST_F(UsbBus, IsochronousPacketsRunOneAMicroframeFromTheStartFrameAcrossTheCounterWrap) {
  // From the start of a frame.
  platform::Clock::Advance(10000 - platform::Clock::Now() % 10000);
  fBuses->SetUsbFrameBase(0xFFFFFFFEu - static_cast<ULONG>(platform::Clock::Now() / 10000));
  const ULONG now = fBuses->UsbFrameNumber();
  EXPECT_EQ(now, 0xFFFFFFFEu);
  const auto pipes = Select(1);
  ASSERT_EQ(pipes.size(), 5u);
  // Start the unit's streams at 48 kHz with a stream word of 2 (a period of 16 frames).
  auto ack = Exchange(pipes, {1, 0, 0, 0, 0x00, 0x0B, 0, 0xF0, 0x02, 0x00, 0xC0, 0xC0});
  ASSERT_TRUE(fUnit->IsStreaming());
  const ULONG bytes = 8 * FirstGenerationUsbUnit::FrameBytes(fUnit->GetProfile().FramesAt(1).inSlots);
  std::vector<uint8_t> buffer(64 * bytes);
  // Frames 0xFFFFFFFF..0x00000006: eight frames that cross the wrap.
  auto in = Isoch(pipes[3].PipeHandle, buffer.data(), 64, bytes, now + 1, true);
  std::vector<uint8_t> notify(4);
  auto position = Bulk(pipes[4].PipeHandle, notify.data(), 4, true);
  Step(8 + 62);
  EXPECT_FALSE(in->Done()) << "the last packet's microframe has not come";
  Step(1);
  ASSERT_TRUE(in->Done());
  EXPECT_EQ(in->io.Status, STATUS_SUCCESS);
  auto& x = in->Urb()->UrbIsochronousTransfer;
  int full = 0;
  uint32_t lastStamp = 0;
  for (ULONG i = 0; i < 64; ++i) {
    EXPECT_EQ(x.IsoPacket[i].Status, USBD_STATUS_SUCCESS);
    if (x.IsoPacket[i].Length == 0) continue;
    ASSERT_EQ(x.IsoPacket[i].Length, bytes);
    const uint8_t* p = buffer.data() + x.IsoPacket[i].Offset;
    EXPECT_EQ(p[11], 0xAA);
    const uint32_t stamp = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    if (full) {
      EXPECT_EQ(stamp - lastStamp, 8u * 1250u) << "60 MHz counts of 8 frames at 48 kHz";
    }
    lastStamp = stamp;
    // The tick stamp's four bytes in frames 0-3 with the microframe's low bits.
    for (int f = 0; f < 4; ++f) EXPECT_EQ(p[f * bytes / 8 + 5] & 7, 4 | f);
    ++full;
  }
  EXPECT_EQ(full, 48) << "6000 packets of 8 frames in 8000 microframes";
  EXPECT_TRUE(position->Done()) << "a position word once a period";
  EXPECT_EQ(fBuses->UsbFrameNumber(), 6u) << "the counter wrapped";
}

// An explicit start frame: a transfer whose every packet's microframe has
// already passed is refused with its USBD status at once; one whose last
// packet is still to come is taken.
TEST_F(UsbBus, AnIsochronousTransferWhollyInThePastIsRefusedWithABadStartFrame) {
  platform::Clock::Advance(10000 - platform::Clock::Now() % 10000);
  const auto pipes = Select(1);
  ASSERT_EQ(pipes.size(), 5u);
  const ULONG bytes = 8 * FirstGenerationUsbUnit::FrameBytes(fUnit->GetProfile().FramesAt(1).inSlots);
  const struct {
    LONG start;  // frames from now
    ULONG packets;
    bool taken;
  } cases[] = {
      {-1, 8, false},  // one a microframe: the last is the one before now
      {-1, 9, true},   // the last is now
      {-1000, 1, false},
      {0, 1, true},
      {2, 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.packets);
    std::vector<uint8_t> buffer(c.packets * bytes);
    const ULONG now = fBuses->UsbFrameNumber();
    auto in = Isoch(pipes[3].PipeHandle, buffer.data(), c.packets, bytes, now + c.start, true);
    if (!c.taken) {
      ASSERT_TRUE(in->Done());
      EXPECT_EQ(in->io.Status, STATUS_UNSUCCESSFUL);
      EXPECT_EQ(in->Urb()->UrbHeader.Status, USBD_STATUS_BAD_START_FRAME);
      continue;
    }
    Step(8 * (c.start + 2));
    ASSERT_TRUE(in->Done());
    EXPECT_EQ(in->io.Status, STATUS_SUCCESS);
    EXPECT_EQ(in->Urb()->UrbHeader.Status, USBD_STATUS_SUCCESS);
  }
  EXPECT_EQ(fBuses->UsbPendingTransfers(), 0u);
}

TEST_F(UsbBus, AnAbortCompletesTheWaitingTransfersCancelledBeforeItself) {
  const auto pipes = Select(0);
  std::vector<uint8_t> a(256), b(256);
  auto first = Bulk(pipes[1].PipeHandle, a.data(), 256, true);
  auto second = Bulk(pipes[1].PipeHandle, b.data(), 256, true);
  fBuses->SettleUsb();
  EXPECT_FALSE(first->Done());
  URB abort{};
  abort.UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
  abort.UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
  abort.UrbPipeRequest.PipeHandle = pipes[1].PipeHandle;
  auto p = Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &abort, sizeof abort);
  EXPECT_EQ(Wait(*p), STATUS_SUCCESS);
  EXPECT_EQ(first->io.Status, STATUS_CANCELLED);
  EXPECT_EQ(second->io.Status, STATUS_CANCELLED);
  EXPECT_EQ(second->Urb()->UrbHeader.Status, USBD_STATUS_CANCELED);
  EXPECT_EQ(fBuses->UsbPendingTransfers(), 0u);
}

TEST_F(UsbBus, TheUsbdiInterfaceAnswersHighSpeedAndTheControllersName) {
  fBuses->SetUsbControllerName(u"Test Controller");
  USB_BUS_INTERFACE_USBDI_V1 usbdi{};
  PIRP irp = IoAllocateIrp(fPdo->StackSize, FALSE);
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_QUERY_INTERFACE;
  stack->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
  stack->Parameters.QueryInterface.Size = sizeof usbdi;
  stack->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
  stack->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&usbdi);
  IoSetCompletionRoutine(
      irp, [](PDEVICE_OBJECT, PIRP, PVOID) { return static_cast<NTSTATUS>(STATUS_MORE_PROCESSING_REQUIRED); }, nullptr,
      TRUE, TRUE, TRUE);
  IoCallDriver(fPdo, irp);
  EXPECT_EQ(irp->IoStatus.Status, STATUS_SUCCESS);
  IoFreeIrp(irp);
  ASSERT_NE(usbdi.IsDeviceHighSpeed, nullptr);
  EXPECT_TRUE(usbdi.IsDeviceHighSpeed(usbdi.BusContext));
  fBuses->SetUsbHighSpeed(false);
  EXPECT_FALSE(usbdi.IsDeviceHighSpeed(usbdi.BusContext));
  uint8_t buffer[1624] = {};
  ULONG length = sizeof buffer, actual = 0;
  ASSERT_EQ(usbdi.QueryBusInformation(usbdi.BusContext, 1, buffer, &length, &actual), STATUS_SUCCESS);
  const std::u16string name(reinterpret_cast<const char16_t*>(buffer + 12),
                            reinterpret_cast<USB_BUS_INFORMATION_LEVEL_1*>(buffer)->ControllerNameLength / 2);
  EXPECT_EQ(name, u"Test Controller");
  ULONG frame = 0;
  ASSERT_EQ(usbdi.QueryBusTime(usbdi.BusContext, &frame), STATUS_SUCCESS);
  platform::Clock::AdvanceMs(3);
  ULONG later = 0;
  usbdi.QueryBusTime(usbdi.BusContext, &later);
  EXPECT_EQ(later - frame, 3u);
}

}  // namespace
