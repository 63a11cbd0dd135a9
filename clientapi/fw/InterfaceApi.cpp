#include "clientapi/fw/InterfaceApi.h"

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/FireWireSession.h"

namespace zarnfw {

clientapi::ApiDispatcher& Dispatcher() {
  static clientapi::ApiDispatcher dispatcher(
      [] { return std::make_unique<FireWire::Audio_ClientModeApiSession>(); }, kClientApiVersion);
  return dispatcher;
}

uint32_t CallDriverApi(uint32_t opcode, void* block, uint32_t size) { return Dispatcher().Call(opcode, block, size); }
void DisableDriverApi(bool disable) { Dispatcher().Disable(disable); }
void DestroyApiSession() { Dispatcher().DestroySession(); }
void ReleaseDriverSession() { DestroyApiSession(); }
bool EnsureApiSession(StatusBlock* status) { return Dispatcher().EnsureSession(status); }

WithMutexLocked::WithMutexLocked() { Dispatcher().Lock(); }
WithMutexLocked::~WithMutexLocked() { Dispatcher().Unlock(); }

}  // namespace zarnfw
