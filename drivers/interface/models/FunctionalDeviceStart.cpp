// The start of a functional device: which bus, which product, which model.
#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/BusQueries.h"
#include "drivers/interface/models/DeviceContext.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/shell/SubRequest.h"
#include "drivers/interface/shell/SystemInfo.h"
#include "platform/bus/1394.h"

namespace {

constexpr ULONG kHardwareIdBytes = 1024;
constexpr uint8_t kUnitSoftwareVersionKey = 0x13;
constexpr LONGLONG kBusResetSettle = -200 * 10000LL;  // 200 ms

// The bus kind from the physical device's first hardware id.
bool ReadBusKind(PDEVICE_OBJECT device, uint32_t* busKind) {
  PDEVICE_OBJECT physical = nullptr;
  if (!NT_SUCCESS(GetPhysicalDeviceObject(device, &physical)) || !physical) return false;
  auto* ids = static_cast<char16_t*>(DriverPool::Allocate(kHardwareIdBytes + sizeof(char16_t)));
  if (!ids) return false;
  ULONG length = 0;
  const NTSTATUS status = IoGetDeviceProperty(physical, DevicePropertyHardwareID, kHardwareIdBytes, ids, &length);
  const bool ok = NT_SUCCESS(status) && ModelFactory::BusKindFromHardwareId(ids, busKind);
  DriverPool::Free(ids);
  return ok;
}

uint32_t FireWireProductId(PDEVICE_OBJECT lower) {
  if (GetOsGeneration() > 4) {
    // Newer systems may still hold a stale ROM image of the unit; a reset
    // makes the bus read it again.
    auto* irb = static_cast<IRB*>(DriverPool::Allocate(sizeof(IRB)));
    if (irb) {
      irb->FunctionNumber = REQUEST_BUS_RESET;
      irb->u.BusReset.fulFlags = BUS_RESET_FLAGS_PERFORM_RESET;
      SubmitIrbSync(irb, lower);
      DriverPool::Free(irb);
    }
    LARGE_INTEGER settle;
    settle.QuadPart = kBusResetSettle;
    KeDelayExecutionThread(KernelMode, FALSE, &settle);
  }
  return GetUnitDirectoryValue(kUnitSoftwareVersionKey, lower);
}

}  // namespace

bool FunctionalDevice::Start(PCM_PARTIAL_RESOURCE_LIST resources) {
  fStartFailure = STATUS_SUCCESS;
  uint32_t busKind = 0;
  if (!ReadBusKind(DeviceObject(), &busKind)) {
    fStartFailure = STATUS_NOT_SUPPORTED;
    return false;
  }
  uint32_t productId = 0;
  switch (busKind) {
    case kBusFireWire:
      productId = FireWireProductId(LowerDevice());
      break;
    case kBusUSB:
      productId = GetUsbProductId(LowerDevice());
      break;
    case kBusPCIExpress: {
      ThunderboltMaker maker = GetThunderboltMaker();
      fThunderbolt = maker ? maker(LowerDevice(), resources, &productId) : nullptr;
      fOwnsThunderbolt = fThunderbolt != nullptr;
      if (!fThunderbolt) productId = 0;
      break;
    }
    default:
      break;
  }
  DeviceContext context;
  context.deviceObject = DeviceObject();
  context.ioGuard = &Gate();
  context.thunderboltProvider = fThunderbolt;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  Driver* model = ModelFactory::BuildDriverModel(productId, busKind, context, &status);
  // The model took the PCI Express provider over when it was made.
  if (context.thunderboltProvider == nullptr && fThunderbolt) {
    fOwnsThunderbolt = false;
    if (!model) fThunderbolt = nullptr;
  }
  if (!model) {
    fStartFailure = NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
    return false;
  }
  fModel = model;
  StatusBlock block{};
  DriverHoster* host = DriverHoster::Instance(&block);
  if (host) host->AddDevice(model, model->GetDeviceUniqueId(), model->GetModelDescriptorId());
  return true;
}
