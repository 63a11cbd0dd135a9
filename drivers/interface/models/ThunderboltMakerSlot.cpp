// The Thunderbolt transport's maker, which the driver's model classes leave
// for the functional devices' start. Apart from the start itself: a program
// with the model classes but without the Plug and Play side (a transport's
// tests) links without the functional device's members and its type.
#include "drivers/interface/shell/FunctionalDevice.h"

namespace {

FunctionalDevice::ThunderboltMaker volatile gThunderboltMaker = nullptr;

}  // namespace

void FunctionalDevice::SetThunderboltMaker(ThunderboltMaker maker) {
  __atomic_store_n(&gThunderboltMaker, maker, __ATOMIC_SEQ_CST);
}

FunctionalDevice::ThunderboltMaker FunctionalDevice::GetThunderboltMaker() {
  return __atomic_load_n(&gThunderboltMaker, __ATOMIC_SEQ_CST);
}
