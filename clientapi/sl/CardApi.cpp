#include "clientapi/sl/CardApi.h"

#include <cstddef>
#include <cstring>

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
void DiscardPendingNotifications() { Dispatcher().DiscardPendingNotifications(); }

WithMutexLocked::WithMutexLocked() { Dispatcher().Lock(); }
WithMutexLocked::~WithMutexLocked() { Dispatcher().Unlock(); }

}  // namespace zarn

namespace zarn {
void SetStatusError(void* block, uint32_t code) { clientapi::SetStatusError(block, code); }
}  // namespace zarn

namespace Strandlok {

void Audio_ClientModeApiSession::Dispatch(uint32_t kind, const uint8_t* payload) {
  if (kind != kNotifyBufferSwitch) {
    AudioClientModeApiSession::Dispatch(kind, payload);
    return;
  }
  BufferSwitchPayload record;
  std::memcpy(&record, payload, sizeof record);
  if (!record.target.callback) return;
  reinterpret_cast<CardBufferCallback>(static_cast<uintptr_t>(record.target.callback))(
      record.target.context, payload + offsetof(BufferSwitchPayload, stamp), record.currentHalf, record.otherHalf);
}

}  // namespace Strandlok
