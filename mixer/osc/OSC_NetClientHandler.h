// Takes the datagrams of one UDP transport apart on the receive thread,
// queues their messages under a mutex, and hands the queue to the client
// devices on the UI thread (Dispatch, on the device controller's tick).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "framework/app/Mutex.h"
#include "mixer/osc/MainLoopSignal.h"
#include "mixer/osc/OSCQueuedMessage.h"

namespace osc {
class ReceivedBundle;
class ReceivedMessage;
}  // namespace osc
class OSC_CS_UDP;
class OSC_NetworkManager;

class OSC_NetClientHandler : public MainLoopSignal::Client {
 public:
  OSC_NetClientHandler(OSC_NetworkManager* network, OSC_CS_UDP* transport);

  // False: not taken now (the manager is being started or stopped), offer
  // it again. True: consumed; a malformed packet is dropped.
  bool HandlePacket(const char* bytes, size_t size, const OSCEndpoint& sender);
  void Dispatch() override;

  // Messages queued so far by the receive thread (tests).
  size_t QueuedCount();
  // Waits, at most `milliseconds` of real time, until at least `count`
  // messages were queued since the handler was made (tests; no sleep).
  bool WaitForQueued(size_t count, int milliseconds);

 private:
  void HandleBundle(const osc::ReceivedBundle& bundle, const OSCEndpoint& sender);
  void QueueMessage(const osc::ReceivedMessage& message, const OSCEndpoint& sender);

  OSC_NetworkManager* fNetwork;
  OSC_CS_UDP* fTransport;
  std::vector<OSCQueuedMessage> fQueue;
  Orvanta::Mutex fQueueLock;

  std::mutex fArrivalLock;
  std::condition_variable fArrival;
  size_t fArrivals = 0;
};
