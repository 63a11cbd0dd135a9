#include "hardware/synchroniser/Synchroniser.h"

#include "platform/winmm/virtual_ports.h"

namespace hardware::synchroniser {

Synchroniser::Synchroniser(const SynchroniserIdentity& identity, const std::string& portName)
    : fName(portName), fProtocol(identity) {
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

Synchroniser::~Synchroniser() {
  fPorts->SetReceiver(nullptr);
  fPorts.reset();
}

bool Synchroniser::HostAttached() const { return fPorts->InputOpen() || fPorts->OutputOpen(); }

void Synchroniser::SendToHost(const Bytes& bytes) { fPorts->Send(bytes); }

void Synchroniser::ChangeProperty(const Bytes& key, const Bytes& value) {
  std::vector<Bytes> reports;
  {
    std::lock_guard<std::mutex> hold(fLock);
    reports = fProtocol.SetProperty(key, value);
  }
  for (const Bytes& report : reports) fPorts->Send(report);
}

void Synchroniser::RunMtc(int64_t milliseconds) {
  Bytes frames;
  {
    std::lock_guard<std::mutex> hold(fLock);
    frames = fProtocol.AdvanceMtc(milliseconds);
  }
  if (!frames.empty()) fPorts->Send(frames);
}

}  // namespace hardware::synchroniser
