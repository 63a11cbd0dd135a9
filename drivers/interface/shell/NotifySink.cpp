#include "drivers/interface/shell/NotifySink.h"

#include <cstring>

#include "drivers/interface/shell/ApiSession.h"

NotifySink::~NotifySink() = default;

bool NotifySink::PostBufferSwitch(const ClientTarget& target, const PeriodStamp& stamp, uint64_t currentHalf,
                                  uint64_t otherHalf) {
  BufferSwitchPayload payload;
  payload.target = target;
  payload.stamp = stamp;
  payload.currentHalf = currentHalf;
  payload.otherHalf = otherHalf;
  return ApiSession::PostToSession(target.session, kNotifyBufferSwitch, &payload, sizeof(payload));
}

bool NotifySink::PostEvent(const ClientTarget& target, uint32_t code, uint32_t first, uint32_t second) {
  EventPayload payload;
  payload.target = target;
  payload.code = code;
  payload.first = first;
  payload.second = second;
  return ApiSession::PostToSession(target.session, kNotifyEvent, &payload, sizeof(payload));
}

bool NotifySink::PostMidiBytes(const ClientTarget& target, uint32_t source, uint32_t data, uint32_t count) {
  MidiBytesPayload payload;
  payload.target = target;
  payload.source = source;
  std::memcpy(payload.data, &data, sizeof(payload.data));
  payload.count = count;
  return ApiSession::PostToSession(target.session, kNotifyMidiBytes, &payload, sizeof(payload));
}

bool NotifySink::PostTick(const ClientTarget& target, const PeriodStamp& stamp) {
  TickPayload payload;
  payload.target = target;
  payload.stamp = stamp;
  return ApiSession::PostToSession(target.session, kNotifyTick, &payload, sizeof(payload));
}
