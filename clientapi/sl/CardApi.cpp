#include "clientapi/sl/CardApi.h"

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/common/ParamBlockWriter.h"
#include "clientapi/sl/StrandlokSession.h"

namespace zarn {

clientapi::ApiDispatcher& Dispatcher() {
  static clientapi::ApiDispatcher dispatcher(
      [] { return std::make_unique<Strandlok::Audio_ClientModeApiSession>(); }, kClientApiVersion);
  return dispatcher;
}

uint32_t CallDriverApi(uint32_t opcode, void* block, uint32_t size) { return Dispatcher().Call(opcode, block, size); }
void DisableDriverApi(bool disable) { Dispatcher().Disable(disable); }
void DestroyApiSession() { Dispatcher().DestroySession(); }
bool EnsureApiSession(StatusBlock* status) { return Dispatcher().EnsureSession(status); }
bool NotificationsPending() { return Dispatcher().SessionHasPendingNotifications(); }

WithMutexLocked::WithMutexLocked() { Dispatcher().Lock(); }
WithMutexLocked::~WithMutexLocked() { Dispatcher().Unlock(); }

}  // namespace zarn

namespace zarn {
void SetStatusError(void* block, uint32_t code) { clientapi::SetStatusError(block, code); }
}  // namespace zarn
