#include "clientapi/common/AudioClientModeApiSession.h"

#include <cstring>

#include "clientapi/common/NotificationCallbacks.h"

namespace clientapi {

namespace {

template <class T>
T At(const uint8_t* payload, size_t offset) {
  T value;
  std::memcpy(&value, payload + offset, sizeof(value));
  return value;
}

}  // namespace

void AudioClientModeApiSession::Dispatch(uint32_t kind, const uint8_t* payload) {
  const uint64_t callback = At<uint64_t>(payload, 0);
  const uint64_t context = At<uint64_t>(payload, 8);
  if (!callback) return;
  const uintptr_t entry = static_cast<uintptr_t>(callback);
  switch (kind) {
    case kNotifyBufferSwitch:
      reinterpret_cast<BufferSwitchCallback>(entry)(context, payload + 24, At<uint64_t>(payload, 56),
                                                    At<uint64_t>(payload, 64));
      break;
    case kNotifyEvent:
    case kNotifyMidiBytes:
      reinterpret_cast<EventCallback>(entry)(context, At<uint32_t>(payload, 24), At<uint32_t>(payload, 28),
                                             At<uint32_t>(payload, 32));
      break;
    case kNotifyTick:
      reinterpret_cast<TickCallback>(entry)(context, payload + 24);
      break;
    default:
      break;
  }
}

}  // namespace clientapi
