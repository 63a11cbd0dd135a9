#include "mixer/model/usb/DevicePennaplex.h"

namespace {
// Inputs 2-13 in three groups of four, mixes 14-23, outputs 24-35 in two
// groups of six.
constexpr DevicePennaplexBase::SourceCodes kCodes{2, 4, 3, 14, 24, 6, 2};
}  // namespace

DevicePennaplex::DevicePennaplex(DeviceInfo info)
    : DevicePennaplexBase(std::move(info), 6, 5, 8, kCodes, false) {}
