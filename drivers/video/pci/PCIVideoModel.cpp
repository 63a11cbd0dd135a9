#include "drivers/video/pci/PCIVideoModel.h"

#include <algorithm>
#include <new>

namespace pcivideo {

namespace {

constexpr uint32_t kKeyTrim = 0x2000003;
constexpr uint32_t kKeyRouting = 0x2000004;

constexpr EndpointEntry kTableA[14] = {
    {1, {}, 38, "Analog", 1, 0, "{6BE61FE0-8D52-4523-B242-545F4420E742}"},
    {1, {}, 8, "HDMI", 1, 0, "{6BE61FE1-8D52-4523-B242-545F4420E742}"},
    {1, {}, 14, "HDMI", 3, 0, "{6BE61FE2-8D52-4523-B242-545F4420E742}"},
    {1, {}, 20, "HDMI", 5, 0, "{6BE61FE3-8D52-4523-B242-545F4420E742}"},
    {1, {}, 26, "HDMI", 7, 0, "{6BE61FE4-8D52-4523-B242-545F4420E742}"},
    {1, {}, 32, "S/PDIF", 1, 0, "{6BE61FE5-8D52-4523-B242-545F4420E742}"},
    {0, {}, 0, "Audio A", 1, 0, "{982FA870-C5A2-4A59-B2F4-5CAC905EAB5D}"},
    {0, {}, 6, "Audio A", 3, 0, "{982FA871-C5A2-4A59-B2F4-5CAC905EAB5D}"},
    {0, {}, 12, "Audio A", 5, 0, "{982FA872-C5A2-4A59-B2F4-5CAC905EAB5D}"},
    {0, {}, 18, "Audio A", 7, 0, "{982FA873-C5A2-4A59-B2F4-5CAC905EAB5D}"},
    {0, {}, 24, "Audio B", 1, 0, "{982FA874-C5A2-4A59-B2F4-5CAC905EAB5D}"},
    {0, {}, 30, "Audio B", 3, 0, "{982FA875-C5A2-4A59-B2F4-5CAC905EAB5D}"},
    {0, {}, 36, "Audio B", 5, 0, "{982FA876-C5A2-4A59-B2F4-5CAC905EAB5D}"},
    {0, {}, 42, "Audio B", 7, 0, "{982FA877-C5A2-4A59-B2F4-5CAC905EAB5D}"},
};

constexpr EndpointEntry kTableB[16] = {
    {1, {}, 8, "Audio A", 1, 0, "{B8B1EAA0-9319-482A-BE0F-17D05A39E349}"},
    {1, {}, 14, "Audio A", 3, 0, "{B8B1EAA1-9319-482A-BE0F-17D05A39E349}"},
    {1, {}, 20, "Audio A", 5, 0, "{B8B1EAA2-9319-482A-BE0F-17D05A39E349}"},
    {1, {}, 26, "Audio A", 7, 0, "{B8B1EAA3-9319-482A-BE0F-17D05A39E349}"},
    {1, {}, 32, "Audio B", 1, 0, "{B8B1EAA4-9319-482A-BE0F-17D05A39E349}"},
    {1, {}, 38, "Audio B", 3, 0, "{B8B1EAA5-9319-482A-BE0F-17D05A39E349}"},
    {1, {}, 44, "Audio B", 5, 0, "{B8B1EAA6-9319-482A-BE0F-17D05A39E349}"},
    {1, {}, 50, "Audio B", 7, 0, "{B8B1EAA7-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 0, "Audio A", 1, 0, "{B8B1EAA8-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 6, "Audio A", 3, 0, "{B8B1EAA9-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 12, "Audio A", 5, 0, "{B8B1EAAA-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 18, "Audio A", 7, 0, "{B8B1EAAB-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 24, "Audio B", 1, 0, "{B8B1EAAC-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 30, "Audio B", 3, 0, "{B8B1EAAD-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 36, "Audio B", 5, 0, "{B8B1EAAE-9319-482A-BE0F-17D05A39E349}"},
    {0, {}, 42, "Audio B", 7, 0, "{B8B1EAAF-9319-482A-BE0F-17D05A39E349}"},
};

// Rows: field a (0-4); columns: field b (0-5); then the same for standard
// code 5.
constexpr uint8_t kAudioRoutingTable[60] = {
    0x50, 0x10, 0x20, 0x20, 0x50, 0x50,  //
    0x01, 0x51, 0x21, 0x21, 0x51, 0x51,  //
    0x02, 0x12, 0x52, 0x52, 0x42, 0x52,  //
    0x02, 0x12, 0x52, 0x52, 0x42, 0x52,  //
    0x54, 0x54, 0x24, 0x24, 0x54, 0x54,  //
    0x50, 0x10, 0x30, 0x30, 0x50, 0x50,  //
    0x01, 0x51, 0x31, 0x31, 0x51, 0x51,  //
    0x03, 0x13, 0x53, 0x53, 0x43, 0x53,  //
    0x03, 0x13, 0x53, 0x53, 0x43, 0x53,  //
    0x54, 0x54, 0x34, 0x34, 0x54, 0x54,  //
};

class SarvexModel : public PCIVideoModel {
 public:
  using PCIVideoModel::PCIVideoModel;
  const char* Name() const override { return "Sarvex"; }
  uint32_t EndpointCount() const override { return 14; }
  const EndpointEntry* Endpoint(uint32_t index) const override { return index < 14 ? &kTableA[index] : nullptr; }
  bool Feature(uint32_t) const override { return false; }
  bool FilterValue(uint32_t key, uint32_t* value0, uint32_t*, uint32_t*) override {
    if (key == kKeyTrim) return false;
    if (key == kKeyRouting) {
      uint32_t v = (*value0 & ~0xFFu) | 0x42;
      for (uint32_t shift : {8u, 10u, 12u})
        if (((v >> shift) & 3) == 3) v &= ~(3u << shift);
      *value0 = v;
    }
    return true;
  }
  bool NoCopy() const override { return false; }
  uint32_t PairSwap() const override { return 3; }
};

class GantrelModel : public PCIVideoModel {
 public:
  using PCIVideoModel::PCIVideoModel;
  const char* Name() const override { return "Gantrel-SDI"; }
  uint32_t EndpointCount() const override { return 16; }
  const EndpointEntry* Endpoint(uint32_t index) const override { return index < 16 ? &kTableB[index] : nullptr; }
  bool Feature(uint32_t index) const override { return index <= 2; }
  bool FilterValue(uint32_t key, uint32_t* value0, uint32_t* value1, uint32_t*) override {
    if (key == kKeyTrim) {
      const uint64_t both = (uint64_t{*value1} << 32) | *value0;
      uint64_t out = 0;
      for (int i = 0; i < 8; ++i) {
        const int8_t b = static_cast<int8_t>(both >> (8 * i));
        const int8_t c = static_cast<int8_t>(std::clamp<int>(b, -12, 22));
        out |= uint64_t{static_cast<uint8_t>(c)} << (8 * i);
      }
      *value0 = static_cast<uint32_t>(out);
      *value1 = static_cast<uint32_t>(out >> 32);
    } else if (key == kKeyRouting) {
      const uint32_t format = fHost ? fHost->FormatWord() : 0;
      const uint32_t rate = fHost ? fHost->SampleRate() : 48000;
      uint32_t v = *value0;
      uint32_t a = v & 7;
      uint32_t b = (v >> 4) & 7;
      if (a > 4) a = 0;
      if (b > 5) b = 0;
      const uint32_t entry = kAudioRoutingTable[a * 6 + b + ((format & 0xF) == 5 ? 30 : 0)];
      v = (v & ~0x77u) | entry;
      uint32_t mask = 0;
      const uint32_t rasterClass = (format >> 8) & 0xF;
      for (uint32_t shift : {8u, 10u, 12u, 14u}) {
        const uint32_t field = (v >> shift) & 3;
        uint32_t m = 0xFF;
        if (shift == 12 && rasterClass <= 1 && rate >= 88200) m = 0x03;
        if (shift == 14 && rate >= 88200) m = 0;
        if (field == 1) mask |= m;
        else if (field == 2) mask |= m << 8;
        else if (field == 3) v &= ~(3u << shift);
      }
      if (fHost) fHost->SetOutputMeterMask(mask);
      *value0 = v;
      fRouting = v;
    }
    return true;
  }
  bool NoCopy() const override { return false; }
  uint32_t PairSwap() const override {
    if ((fRouting & 7) == 2) return 1;
    if ((fRouting & 0x70) == 0x20) return 9;
    return 0;
  }

 private:
  uint32_t fRouting = 0;
};

// The variants without audio: every value passes, nothing is cached.
class SilentModel : public PCIVideoModel {
 public:
  SilentModel(ModelHost* host, uint32_t bit6, const char* name) : PCIVideoModel(host, bit6), fName(name) {}
  const char* Name() const override { return fName; }
  uint32_t EndpointCount() const override { return 0; }
  const EndpointEntry* Endpoint(uint32_t) const override { return nullptr; }
  bool Feature(uint32_t) const override { return false; }
  bool FilterValue(uint32_t, uint32_t*, uint32_t*, uint32_t*) override { return true; }
  bool NoCopy() const override { return true; }
  uint32_t PairSwap() const override { return 0; }

 private:
  const char* fName;
};

}  // namespace

PCIVideoModel* PCIVideoModel::Create(uint32_t id, ModelHost* host) {
  id &= 0x1FF;
  const uint32_t bit6 = id & 0x40;
  switch (id & ~0x40u) {
    case 1:
      return new (std::nothrow) SarvexModel(host, bit6);
    case 2:
      return new (std::nothrow) GantrelModel(host, bit6);
    case 0x101:
      return new (std::nothrow) SilentModel(host, bit6, "Sarvex");
    case 0x102:
      return new (std::nothrow) SilentModel(host, bit6, "Gantrel-SDI");
    default:
      return nullptr;
  }
}

}  // namespace pcivideo
