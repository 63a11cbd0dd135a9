#include "framework/app/CommandIDPool.h"

#include <cstdio>

#include "framework/app/FrameworkError.h"

namespace Orvanta {

CommandIDPool& CommandIDPool::Instance() {
  static CommandIDPool pool;
  return pool;
}

namespace {
// Built at program start, as the dynamic menus of static objects expect.
[[maybe_unused]] CommandIDPool& gPoolAtStart = CommandIDPool::Instance();
}  // namespace

CommandIDPool::CommandIDPool() {
  fFree.reserve(kIDCount);
  for (int id = kFirstID; id < kFirstID + kIDCount; ++id) fFree.push_back(id);
}

CommandIDPool::~CommandIDPool() { WriteReport(); }

int CommandIDPool::Take() {
  if (fFree.empty()) {
    std::printf("CommandIDPool - cmd pool empty\n");
    throw kFrameworkError;
  }
  int id = fFree.back();
  fFree.pop_back();
  return id;
}

void CommandIDPool::Release(int id) {
  if (!Contains(id)) {
    std::printf("CommandIDPool release invalid cmd %d\n", id);
    return;
  }
  fFree.push_back(id);
}

void CommandIDPool::WriteReport() const {
  if (fReferences != 0) std::printf("CommandIDPool - %d ref not released\n", fReferences);
  if (IDsOut() != 0) std::printf("CommandIDPool - %d cmds not released\n", IDsOut());
}

}  // namespace Orvanta
