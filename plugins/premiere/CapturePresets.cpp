#include "plugins/premiere/CapturePresets.h"

#include <iterator>

#include "video/lib/VideoFormat.h"

namespace zarn_premiere {

namespace {

const CapturePreset kFireWirePresets[] = {
    {u"Uncompressed 10 bit", 720, 480, 720, 480, 10, 11, "1CBD228A-2073-4147-A26C-3EE8CCEB56DE", FourCC("v210"), 0x24,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"Uncompressed 10 bit", 720, 486, 720, 486, 10, 11, "44854012-05DE-474a-9976-2B1C711A0478", FourCC("v210"), 0x4,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"Uncompressed 10 bit", 720, 576, 720, 576, 768, 702, "070365B7-3541-426a-9209-2FDEC89BDDEE", FourCC("v210"), 0x2,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"Uncompressed 8 bit", 720, 480, 720, 480, 10, 11, "F47A74CF-268F-45d3-8928-15CA8D22D1B4", FourCC("2vuy"), 0x24,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"Uncompressed 8 bit", 720, 486, 720, 486, 10, 11, "DD26CA1C-D6E1-4be9-AC8E-0D537F7F70D6", FourCC("2vuy"), 0x4,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"Uncompressed 8 bit", 720, 576, 720, 576, 768, 702, "EED414DB-0648-4f5c-A499-2F377B285210", FourCC("2vuy"), 0x2,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"DV/DVCPro", 720, 480, 720, 480, 10, 11, "ED34AA15-365A-4520-B46F-1AA7382AA1FE", FourCC("dvc "), 0x4,
     FourCC("P2MX"), FourCC("MXF ")},
    {u"DVCPro", 720, 576, 720, 576, 768, 702, "C2EDFBB7-A26B-49f3-8B0C-3A3B37479363", FourCC("dvpp"), 0x2, FourCC("P2MX"),
     FourCC("MXF ")},
    {u"DVCPro50", 720, 480, 720, 480, 10, 11, "AC847EF4-E544-4133-ACB2-7328094AAEDE", FourCC("dv5n"), 0x4,
     FourCC("P2MX"), FourCC("MXF ")},
    {u"DVCPro50", 720, 576, 720, 576, 768, 702, "07622C11-3EBE-4178-9231-0E9EB88CE5AA", FourCC("dv5p"), 0x2,
     FourCC("P2MX"), FourCC("MXF ")},
    {u"DVCProHD", 960, 720, 960, 720, 3, 4, "EAABE525-F6A2-431d-986B-5FFF7A6FA7EB", FourCC("dvhp"), 0x8, FourCC("P2MX"),
     FourCC("MXF ")},
    {u"DVCProHD", 1280, 1080, 1280, 1080, 2, 3, "7B5DF68C-6976-441d-BA25-9E8C319CDCC2", FourCC("dvh6"), 0x10,
     FourCC("P2MX"), FourCC("MXF ")},
    {u"DVCProHD", 1440, 1080, 1440, 1080, 3, 4, "75C5699D-8AAB-48e1-9355-4C4AD68F6E56", FourCC("dvh5"), 0x10,
     FourCC("P2MX"), FourCC("MXF ")},
};

const CapturePreset kPCIPresets[] = {
    {u"Uncompressed 10 bit", 720, 480, 1920, 1080, 1, 1, "E5BD8505-4251-43ca-9368-E1DEDC951DA7", FourCC("v210"), 0x4,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"Uncompressed 8 bit", 720, 480, 1920, 1080, 1, 1, "303138F9-4724-4bc0-ADB5-8461FC923410", FourCC("2vuy"), 0x4,
     FourCC("Ucmp"), FourCC("AVIV")},
    {u"Compressed MXF", 720, 480, 1920, 1080, 1, 1, "F20D6D4C-D9BA-4386-A4A0-096D5D44E770", FourCC("dvc "), 0x404,
     FourCC("P2MX"), FourCC("MXF ")},
};

}  // namespace

bool IsFireWireMask(uint64_t softwareIDMask) { return (softwareIDMask & kFireWireFamilyBits) != 0; }

const CapturePreset* FindCapturePreset(uint64_t softwareIDMask, int32_t presetIndex) {
  if (presetIndex < 0) return nullptr;
  const auto index = static_cast<size_t>(presetIndex);
  if (IsFireWireMask(softwareIDMask))
    return index < std::size(kFireWirePresets) ? &kFireWirePresets[index] : nullptr;
  if (softwareIDMask & kPCIFamilyBits) return index < std::size(kPCIPresets) ? &kPCIPresets[index] : nullptr;
  return nullptr;
}

}  // namespace zarn_premiere
