// The stream host's run of the USB interface family's stream driver: a
// machine with the family's service host and one interface of the first
// model on the USB bus, "ZARN Pennaplex ASIO" installed as the package's
// setup installs it, listed and created with CoCreateInstance, buffers for
// inputs 1-2 and outputs 1-2 at the preferred size, and a 1 kHz sine at
// -6.02 dBFS played into both outputs. Every period is checked as it
// arrives (the half index alternates from 0, the direct-process flag is
// false, the sample position moves one buffer on); what the interface took
// from outputs 1-2 is written as a 32-bit stereo WAV file.
#pragma once

#include <string>

namespace zarnasiohost {

// 0 when every step and every period was as it should be.
int PlayThroughPennaplex(const std::string& capturePath, double seconds);

}  // namespace zarnasiohost
