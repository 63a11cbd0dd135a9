#include "mixer/osc/OSC_NetClientHandler.h"

#include <chrono>

#include <oscpack/osc/OscException.h>
#include <oscpack/osc/OscReceivedElements.h>

#include "mixer/osc/OSCDatagram.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/ZarnReadWriteLock.h"

OSC_NetClientHandler::OSC_NetClientHandler(OSC_NetworkManager* network, OSC_CS_UDP* transport)
    : fNetwork(network), fTransport(transport) {}

bool OSC_NetClientHandler::HandlePacket(const char* bytes, size_t size, const OSCEndpoint& sender) {
  // The library below trusts every size in the datagram; one that does not
  // hold together is dropped whole before it is walked (and taken, so the
  // receive thread does not offer it again).
  if (!OSCDatagramIsWellFormed(bytes, size)) return true;
  ZarnReadWriteLock::TryLock lock(*fNetwork->GetLock());
  if (!lock.IsLocked()) return false;
  try {
    if (size > 0 && bytes[0] == '#') {
      HandleBundle(osc::ReceivedBundle(osc::ReceivedPacket(bytes, osc::osc_bundle_element_size_t(size))),
                   sender);
    } else {
      QueueMessage(osc::ReceivedMessage(osc::ReceivedPacket(bytes, osc::osc_bundle_element_size_t(size))),
                   sender);
    }
  } catch (const osc::Exception&) {
    // malformed: what was queued stays, the rest is dropped
  }
  return true;
}

void OSC_NetClientHandler::HandleBundle(const osc::ReceivedBundle& bundle, const OSCEndpoint& sender) {
  for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
    if (element->IsBundle())
      HandleBundle(osc::ReceivedBundle(*element), sender);
    else
      QueueMessage(osc::ReceivedMessage(*element), sender);
  }
}

void OSC_NetClientHandler::QueueMessage(const osc::ReceivedMessage& message, const OSCEndpoint& sender) {
  // Only the first argument counts, and only a float; else -1.
  float value = -1.0f;
  if (message.ArgumentCount() > 0) {
    const osc::ReceivedMessageArgument first = *message.ArgumentsBegin();
    if (first.IsFloat()) value = first.AsFloatUnchecked();
  }
  const char* pattern = message.AddressPattern();
  OSCQueuedMessage queued(OSCFromBytes(pattern, std::char_traits<char>::length(pattern)), value, sender);
  {
    Orvanta::Mutex::WithLock guard(fQueueLock);
    fQueue.push_back(std::move(queued));
  }
  {
    std::lock_guard<std::mutex> guard(fArrivalLock);
    ++fArrivals;
  }
  fArrival.notify_all();
}

void OSC_NetClientHandler::Dispatch() {
  std::vector<OSCQueuedMessage> messages;
  {
    Orvanta::Mutex::WithLock guard(fQueueLock);
    messages.swap(fQueue);
  }
  OSCServer* server = fNetwork->GetServer();
  if (!server) return;
  for (const OSCQueuedMessage& message : messages) {
    // The port is not compared: a client may send from another port than
    // the one it listens on.
    for (OSCDevice* device : server->GetClients()) {
      if (device->GetEndpoint().address == message.endpoint.address) {
        device->ProcessMessage(message);
        break;
      }
    }
  }
}

size_t OSC_NetClientHandler::QueuedCount() {
  Orvanta::Mutex::WithLock guard(fQueueLock);
  return fQueue.size();
}

bool OSC_NetClientHandler::WaitForQueued(size_t count, int milliseconds) {
  std::unique_lock<std::mutex> guard(fArrivalLock);
  return fArrival.wait_for(guard, std::chrono::milliseconds(milliseconds),
                           [&] { return fArrivals >= count; });
}
