// What the surface tests share: a pump that moves the manual clock past
// the surfaces' pauses, a host whose parameters are plain numbers and that
// records every Set, and a device on a virtual port pair that records what
// it receives.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "mixer/app/PlugInRequests.h"
#include "platform/win32/clock.h"
#include "platform/winmm/virtual_ports.h"
#include "surface/SurfaceEntry.h"
#include "surface/SurfaceList.h"

namespace surface_testing {

using QuorlaPlugInApi::PlugInValueRequest;
using Bytes = std::vector<uint8_t>;

class ClockPump {
 public:
  ClockPump()
      : fThread([this] {
          while (!fStop) {
            if (platform::Clock::WaitForBlockedThreads(1, 5) && !fStop) {
              const auto next = platform::Clock::NextDeadline();
              const auto now = platform::Clock::Now();
              if (next != platform::kNever && next > now) platform::Clock::Advance(next - now);
            }
          }
        }) {}
  ~ClockPump() {
    fStop = true;
    fThread.join();
  }

 private:
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// A host with `channels` strips and `mixes` mixes whose parameters are
// plain numbers; it records every Set.
class FakeHost : public QuorlaPlugInApi::QuorlaPlugInHost {
 public:
  FakeHost(uint32_t channels, uint32_t mixes, std::string name = "Unit") : fChannels(channels), fMixes(mixes), fName(name) {}
  uint32_t GetApiVersion() override { return 1; }
  uint8_t Query(PlugInValueRequest* r) override {
    if (r->kind == 1 && r->parameter == 2048) return r->value = fChannels, 1;
    if (r->kind == 2 && r->parameter == 64) return r->value = fMixes, 1;
    if (r->kind == 1 && r->parameter == 1) return r->value = 0xF0 | 2 | 4 | 8 | 0x1000, 1;
    if (r->kind == 1 && r->parameter == 1024) {
      std::snprintf(r->text, sizeof(r->text), "Ch%u", r->channel + 1);
      return 1;
    }
    if (r->kind == 2 && r->parameter == 16) return std::snprintf(r->text, sizeof(r->text), "%s", fName.c_str()), 1;
    if (r->kind == 2 && r->parameter == 8) return std::snprintf(r->text, sizeof(r->text), "%s", fMixName.c_str()), 1;
    if (r->kind == 1 && r->channel >= fChannels) return 0;
    r->value = fValues[{r->kind, r->parameter, r->mix, r->channel}];
    return 1;
  }
  uint8_t Set(PlugInValueRequest* r) override {
    fSets.push_back(*r);
    if (r->parameter != 1024 && r->kind != 8) fValues[{r->kind, r->parameter, r->mix, r->channel}] = r->value;
    return 1;
  }
  // The Sets other than the modifier words around them.
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> Changes() const {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> out;
    for (const auto& r : fSets)
      if (!(r.kind == 2 && r.parameter == 1024)) out.emplace_back(r.kind, r.parameter, r.mix, r.channel, r.value);
    return out;
  }
  uint32_t fChannels, fMixes;
  std::string fName;
  std::string fMixName = "Mix A";
  std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, uint32_t> fValues;
  std::vector<PlugInValueRequest> fSets;
};

// A device on a virtual port pair that records each message it receives
// with the machine time.
struct Wire {
  explicit Wire(const std::string& name) : fPorts(name) {
    fPorts.SetReceiver([this](const uint8_t* b, size_t n) {
      std::lock_guard<std::mutex> hold(fLock);
      fMessages.emplace_back(b, b + n);
      fTimes.push_back(platform::Clock::Now());
    });
  }
  std::vector<Bytes> Take() {
    std::lock_guard<std::mutex> hold(fLock);
    auto out = std::move(fMessages);
    fMessages.clear();
    fTimes.clear();
    return out;
  }
  bool Saw(const Bytes& message) {
    std::lock_guard<std::mutex> hold(fLock);
    for (const auto& m : fMessages)
      if (m == message) return true;
    return false;
  }
  SurfaceEntry Entry(uint32_t type, uint32_t group = 0, uint32_t pos = 0) const {
    return {SurfaceList::FindMidiInByName(fPorts.Name().c_str()), SurfaceList::FindMidiOutByName(fPorts.Name().c_str()),
            type, group, pos};
  }
  platform::winmm::VirtualPortPair fPorts;
  std::mutex fLock;
  std::vector<Bytes> fMessages;
  std::vector<platform::Ticks> fTimes;
};

}  // namespace surface_testing
