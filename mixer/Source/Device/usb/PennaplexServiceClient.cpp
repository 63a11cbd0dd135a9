#include "mixer/Source/Device/usb/PennaplexServiceClient.h"

#include <cstring>

#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexFirmwareWriter.h"

namespace {

enum Method : uint32_t {
  kReadQuadlet = 0,
  kWriteQuadlet = 1,
  kReadQuadlets = 2,
  kWriteQuadlets = 3,
  kSelector4 = 4,
  kSelector5 = 5,
};

}  // namespace

PennaplexServiceClient::PennaplexServiceClient(const PennaplexService& service, void* user, NotificationTarget target)
    : fService(service), fUser(user), fTarget(target) {}

PennaplexServiceClient::~PennaplexServiceClient() { PennaplexServiceClient::Close(); }

bool PennaplexServiceClient::Open() {
  if (fOpen) return false;
  fOpen = PXUserServiceHost::Instance().OpenUserClient(fService.ServiceID(), this, &fConnectionID,
                                                       &PennaplexServiceClient::NotifyClient);
  return fOpen;
}

void PennaplexServiceClient::Close() {
  if (!fOpen) return;
  fOpen = false;
  PXUserServiceHost::Instance().CloseUserClient(fConnectionID);
  fConnectionID = 0;
}

bool PennaplexServiceClient::CallMethod(uint32_t selector, const void* in, uint32_t inSize, void* out,
                                        uint32_t outSize) {
  return PXUserServiceHost::Instance().CallMethod(fConnectionID, selector, in, inSize, out, outSize) == 0;
}

bool PennaplexServiceClient::ReadQuadlet(uint32_t address, uint32_t* value) {
  if (!fOpen) return false;
  uint32_t response[2] = {};
  if (!CallMethod(kReadQuadlet, &address, sizeof address, response, sizeof response) || response[0] != 0)
    return false;
  if (value) *value = response[1];
  return true;
}

bool PennaplexServiceClient::WriteQuadlet(uint32_t address, uint32_t value) {
  if (!fOpen) return false;
  const uint32_t request[2] = {address, value};
  uint32_t status = 0;
  return CallMethod(kWriteQuadlet, request, sizeof request, &status, sizeof status) && status == 0;
}

bool PennaplexServiceClient::ReadQuadlets(uint32_t mode, uint32_t address, uint32_t stride, uint32_t count,
                                          uint32_t* destination) {
  if (!fOpen || !destination || count > kBlockWords || ((mode & 1) && count != kBlockWords)) return false;
  const uint32_t request[4] = {mode, address, stride, count};
  uint32_t response[1 + kBlockWords] = {};
  if (!CallMethod(kReadQuadlets, request, sizeof request, response, sizeof response) || response[0] != 0)
    return false;
  std::memcpy(destination, response + 1, count * sizeof(uint32_t));
  return true;
}

bool PennaplexServiceClient::WriteQuadlets(uint32_t address, uint32_t stride, uint32_t count,
                                           const uint32_t* values) {
  if (!fOpen || !values || count > kBlockWords) return false;
  uint32_t request[3 + kBlockWords] = {address, stride, count};
  std::memcpy(request + 3, values, count * sizeof(uint32_t));
  uint32_t status = 0;
  return CallMethod(kWriteQuadlets, request, sizeof request, &status, sizeof status) && status == 0;
}

bool PennaplexServiceClient::CallSelector4(uint32_t a, uint32_t b) {
  const uint32_t request[2] = {a, b};
  uint32_t status = 0;
  return CallMethod(kSelector4, request, sizeof request, &status, sizeof status) && status == 0;
}

bool PennaplexServiceClient::CallSelector5(uint32_t a, uint32_t* value) {
  uint32_t response[2] = {};
  if (!CallMethod(kSelector5, &a, sizeof a, response, sizeof response) || response[0] != 0) return false;
  if (value) *value = response[1];
  return true;
}

int PennaplexServiceClient::WriteFirmware(const uint8_t* image, uint32_t length, uint32_t serial,
                                          const FirmwareProgress& progress) {
  return WriteFirmwareImage(this, image, length, serial, progress);
}

void PennaplexServiceClient::NotifyClient(void* client, uint32_t a, uint32_t b) {
  auto* self = static_cast<PennaplexServiceClient*>(client);
  if (self && self->fTarget) self->fTarget(self->fUser, a, b);
}
