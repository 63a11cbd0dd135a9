// The wave drivers' packages: the interface's (ZFWAWave64.sys, on the
// interface driver's wave children, whose IDs the machine's installed
// drivers know) and the PCI card's (ZSLWave64.sys, on the card driver's
// wave child "ZarnSL64\zslwave64").
#pragma once

#include "platform/wdm/DriverPackage.h"

namespace wave {

inline platform::wdm::DriverPackage InterfaceWaveDriverPackage() { return {u"ZFWAWave64", u"ZFWAWave64.sys", {}, {}}; }
inline platform::wdm::DriverPackage CardWaveDriverPackage() {
  return {u"ZSLWave64", u"ZSLWave64.sys", {u"ZarnSL64\\zslwave64"}, {}};
}

}  // namespace wave
