#include "drivers/interface/transports/usb/InputProgramUSBTavrikmk2.h"

#include "drivers/interface/models/ModelFactory.h"

InputProgramUSBTavrikmk2::~InputProgramUSBTavrikmk2() { delete fBuffer; }

bool InputProgramUSBTavrikmk2::Initialize(ModelFactory* factory, uint32_t g, uint32_t e, uint32_t multiplier,
                                          const StreamFormat* layout, uint8_t* ring, PDEVICE_OBJECT lower,
                                          USBClock* clock, Driver* model) {
  InputBuffer* made = factory ? factory->CreateInputBuffer() : nullptr;
  fBuffer = dynamic_cast<InputBufferUSBTavrikmk2*>(made);
  if (!fBuffer) {
    delete made;
    return false;
  }
  return fBuffer->Initialize(g, e, multiplier, layout, ring, lower, clock, model);
}
