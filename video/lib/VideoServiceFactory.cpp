#include "video/lib/VideoServiceFactory.h"

#include "video/lib/DriverClient.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/VideoDriverClient.h"
#include "video/lib/VideoServiceImpl.h"

namespace {

constexpr uint32_t kQuiven3DeviceType = 20;
constexpr uint32_t kQuiven4DeviceType = 36;
constexpr uint32_t kDeviceTypeProperty = 0;

uint64_t Word(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

// Node property 0 (the device type); false when the driver reports a
// failure. Asked as the process's registered client: the driver answers
// node properties to the clients it knows only.
bool NodeDeviceType(uint32_t node, uint32_t* type) {
  FWVideoApiStatus status{};
  FWVideoNodePropertyBlock block{Word(&status), DriverClient::Instance().GetClientID(), node, kDeviceTypeProperty};
  *type = CallFWVideoApi(kFWVideoApiGetNodeProperty, &block);
  return status.error == 0;
}

}  // namespace

// ---- the list ----

VideoServiceFactory::VideoServiceFactory(Listener* listener) : fListener(listener) {}

VideoServiceFactory::~VideoServiceFactory() = default;

void VideoServiceFactory::SetUpOnce() {
  if (fSetUp) return;
  SetupList();
  fSetUp = true;
}

unsigned long VideoServiceFactory::GetNumServices() {
  Orvanta::Mutex::WithLock lock(fMutex);
  SetUpOnce();
  return static_cast<unsigned long>(fServices.size());
}

VideoService VideoServiceFactory::GetNthService(unsigned long n) {
  Orvanta::Mutex::WithLock lock(fMutex);
  SetUpOnce();
  if (n >= fServices.size()) throw kVideoParameterError;
  return VideoService(fServices[n]->Clone());
}

void VideoServiceFactory::UpdateServiceList() {
  Orvanta::Mutex::WithLock lock(fMutex);
  fServices.clear();
  fSetUp = false;
  SetupList();
  fSetUp = true;
}

void VideoServiceFactory::Append(std::unique_ptr<VideoServiceImpl> service) {
  if (service) fServices.push_back(std::move(service));
}

SimpleVideoServiceFactory::SimpleVideoServiceFactory(Listener* listener) : VideoServiceFactory(listener) {}
SimpleVideoServiceFactory::~SimpleVideoServiceFactory() = default;

// ---- PCI ----

PCIVideoServiceFactory::PCIVideoServiceFactory(Listener* listener) : SimpleVideoServiceFactory(listener) {}
PCIVideoServiceFactory::~PCIVideoServiceFactory() = default;

const char* PCIVideoServiceFactory::GetIOServiceClassName() const { return "com_zarn_driver_PCIVideo_Device"; }

void PCIVideoServiceFactory::SetupList() {
  PCIVideoUserServiceHost& host = PCIVideoUserServiceHost::Instance();
  if (!host.IsOpen() && !host.Open()) return;
  for (uint32_t service : host.FindServices(GetIOServiceClassName()))
    Append(CreateVideoServiceImpl(static_cast<long>(service)));
}

std::unique_ptr<VideoServiceImpl> PCIVideoServiceFactory::CreateVideoServiceImpl(long service) {
  uint32_t identity = 0;
  {
    PCIVideoServiceClient client(static_cast<unsigned long>(service), nullptr, kUserClientTypeConfig);
    if (!client.ReadQuadlet(0, identity)) identity = 0;
  }
  return std::make_unique<PCIVideoServiceImpl>(static_cast<int32_t>(service), identity & 0x3F,
                                               (identity & 0x100) != 0, (identity & 0x40) != 0);
}

// ---- FireWire ----

FireWireVideoServiceFactory::FireWireVideoServiceFactory(Listener* listener) : SimpleVideoServiceFactory(listener) {}
FireWireVideoServiceFactory::~FireWireVideoServiceFactory() = default;

const char* FireWireVideoServiceFactory::GetIOServiceClassName() const {
  return "com_zarn_driver_FireWireVideoConfig";
}

void FireWireVideoServiceFactory::SetupList() {
  VideoDriverClient client;
  if (!client.GetIsValidClient()) return;
  FWVideoApiStatus status{};
  FWVideoIdBlock countBlock{Word(&status), 0};
  const uint32_t count = CallFWVideoApi(kFWVideoApiGetNodeCount, &countBlock);
  if (status.error != 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    FWVideoApiStatus nodeStatus{};
    FWVideoIdBlock nodeBlock{Word(&nodeStatus), i};
    const uint32_t node = CallFWVideoApi(kFWVideoApiGetNthNode, &nodeBlock);
    if (nodeStatus.error != 0) continue;
    uint32_t type = 0;
    if (!NodeDeviceType(node, &type)) continue;
    if (type == kQuiven3DeviceType || type == kQuiven4DeviceType) Append(CreateVideoServiceImpl(node));
  }
}

std::unique_ptr<VideoServiceImpl> FireWireVideoServiceFactory::CreateVideoServiceImpl(long service) {
  uint32_t type = 0;
  if (!NodeDeviceType(static_cast<uint32_t>(service), &type)) type = 0;
  return std::make_unique<FireWireVideoServiceImpl>(static_cast<int32_t>(service), type);
}

// ---- both ----

CompleteVideoServiceFactory::CompleteVideoServiceFactory(VideoServiceFactory::Listener* listener) : VideoServiceFactory(listener) {}
CompleteVideoServiceFactory::~CompleteVideoServiceFactory() = default;

void CompleteVideoServiceFactory::ServiceAdded(const VideoService&) {}
void CompleteVideoServiceFactory::ServiceRemoved(const VideoService&) {}

void CompleteVideoServiceFactory::SetupList() {
  PCIVideoServiceFactory pci;
  FireWireVideoServiceFactory fireWire;
  VideoServiceFactory* parts[] = {&pci, &fireWire};
  for (VideoServiceFactory* part : parts) {
    const unsigned long count = part->GetNumServices();
    for (unsigned long i = 0; i < count; ++i) Append(part->GetNthService(i).GetImpl()->Clone());
  }
}
