#include "hardware/midiinterface/MultiportInterface.h"

#include "platform/winmm/virtual_ports.h"

namespace hardware::midiinterface {

MultiportInterface::MultiportInterface(const MultiportIdentity& identity, const std::string& portPrefix)
    : fName(portPrefix + PortNameOf(identity.model)), fProtocol(identity) {
  fPorts = std::make_unique<platform::winmm::VirtualPortPair>(fName);
  fPorts->SetAsynchronousOutput(true);
  fPorts->SetReceiver([this](const uint8_t* bytes, size_t length) {
    std::vector<Bytes> replies;
    {
      std::lock_guard<std::mutex> hold(fLock);
      replies = fProtocol.Take(bytes, length);
    }
    for (const Bytes& reply : replies) fPorts->Send(reply);
  });
}

MultiportInterface::~MultiportInterface() {
  fPorts->SetReceiver(nullptr);
  fPorts.reset();
}

void MultiportInterface::SendToHost(const Bytes& bytes) { fPorts->Send(bytes); }

void MultiportInterface::RunMtc(int64_t milliseconds) {
  Bytes frames;
  {
    std::lock_guard<std::mutex> hold(fLock);
    frames = fProtocol.AdvanceMtc(milliseconds);
  }
  if (!frames.empty()) fPorts->Send(frames);
}

}  // namespace hardware::midiinterface
