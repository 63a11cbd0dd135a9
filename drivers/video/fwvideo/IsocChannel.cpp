#include "drivers/video/fwvideo/IsocChannel.h"

#include "drivers/video/fwvideo/FWVideoBusRequest.h"
#include "drivers/video/fwvideo/BusTarget.h"

bool IsocChannel::Allocate() {
  Free();
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
  irb.u.IsochAllocateChannel.nRequestedChannel = ISOCH_ANY_CHANNEL;
  if (!NT_SUCCESS(CallBus(&irb, fNode->BusDevice()))) return false;
  fChannel = irb.u.IsochAllocateChannel.Channel;
  return true;
}

void IsocChannel::Free() {
  if (fChannel == kNone) return;
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_FREE_CHANNEL;
  irb.u.IsochFreeChannel.nChannel = fChannel;
  CallBus(&irb, fNode->BusDevice());
  fChannel = kNone;
}
