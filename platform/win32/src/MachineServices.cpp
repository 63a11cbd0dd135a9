#include "platform/win32/machine_services.h"

#include <map>
#include <mutex>

namespace platform::machine {
namespace {

struct Services {
  std::mutex lock;
  std::map<Kind, Service> byKind;
};

Services& Table() {
  // Never destroyed: a layer may set its service from a static object.
  static auto* table = new Services;
  return *table;
}

}  // namespace

bool IsServiceKind(Kind kind) {
  return kind == Kind::kMidiPorts || kind == Kind::kMidiOpen || kind == Kind::kMidiOut || kind == Kind::kKsFilters;
}

void SetService(Kind kind, Service service) {
  Services& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.byKind[kind] = std::move(service);
}

Service ServiceFor(Kind kind) {
  Services& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.byKind.find(kind);
  return it == table.byKind.end() ? Service() : it->second;
}

}  // namespace platform::machine
