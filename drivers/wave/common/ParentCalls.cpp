#include "drivers/wave/common/ParentCalls.h"

#include <cstring>

namespace wave {

namespace {

#pragma pack(push, 1)
struct Block0 {
  uint64_t status;
};
struct Block1 {
  uint64_t status;
  uint32_t a;
};
struct Block2 {
  uint64_t status;
  uint32_t a;
  uint32_t b;
};
struct BlockTarget {
  uint64_t status;
  uint32_t value;
  ClientTarget target;
};
#pragma pack(pop)
static_assert(sizeof(BlockTarget) == 36);
static_assert(sizeof(Block2) == 16);

}  // namespace

uint32_t CallParent(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op) {
  Block0 block{BlockAddress(status)};
  return dispatch(op, &block, sizeof(block));
}

uint32_t CallParent(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op, uint32_t a) {
  Block1 block{BlockAddress(status), a};
  return dispatch(op, &block, sizeof(block));
}

uint32_t CallParent(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op, uint32_t a, uint32_t b) {
  Block2 block{BlockAddress(status), a, b};
  return dispatch(op, &block, sizeof(block));
}

uint32_t CallParentWithTarget(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op, uint32_t value,
                              const ClientTarget& target) {
  BlockTarget block{BlockAddress(status), value, target};
  return dispatch(op, &block, sizeof(block));
}

}  // namespace wave
