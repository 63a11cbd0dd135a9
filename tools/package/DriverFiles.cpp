#include "tools/package/DriverFiles.h"

#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/midi/interface/InterfaceMidiAdapter.h"
#include "drivers/midi/port/ZarnMidiDriver.h"
#include "drivers/midi/usb/UsbMidiDriver.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/wave/WavePackages.h"

namespace zarn_package {

std::vector<platform::wdm::DriverPackage> DriverPackages() {
  return {SoftwareBusPackage(),          InterfaceDriverPackage(),          sl::SLDriverPackage(),
          FWVideoDriverPackage(),        pcivideo::PCIVideoDriverPackage(), wave::InterfaceWaveDriverPackage(),
          wave::CardWaveDriverPackage(), ZfwaMidiDriverPackage(),           UsbMidiDriverPackage(),
          ZarnMidiDriverPackage()};
}

}  // namespace zarn_package
