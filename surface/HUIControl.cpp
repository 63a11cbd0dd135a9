#include "surface/HUIControl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "surface/GroupMaster.h"

namespace {

bool LampAddress(uint32_t lamp, uint8_t* zone, uint8_t* port) {
  struct Fixed {
    uint32_t lamp;
    uint8_t zone, port;
  };
  static const Fixed kFixed[] = {{0, 0x16, 3}, {1, 0x0B, 2}, {2, 0x0B, 1}, {3, 0x0B, 0}};
  for (const Fixed& f : kFixed)
    if (f.lamp == lamp) {
      *zone = f.zone;
      *port = f.port;
      return true;
    }
  struct Range {
    uint32_t first, last;
    uint8_t port;
  };
  static const Range kRanges[] = {{4, 19, 3}, {20, 35, 2}, {36, 51, 1}, {52, 67, 7}, {68, 77, 6}};
  for (const Range& r : kRanges)
    if (lamp >= r.first && lamp <= r.last) {
      *zone = static_cast<uint8_t>(lamp - r.first);
      *port = r.port;
      return true;
    }
  return false;
}

}  // namespace

HUIControl::HUIControl(GroupMaster* group, const SurfaceEntry& entry) : ControlSurface(group, entry) {}

void HUIControl::Tick() {
  const uint32_t now = TickTime();
  if (static_cast<int32_t>(now - fNextPing) <= 0) return;
  fNextPing = now + 45;
  const uint8_t ping[3] = {0x90, 0x00, 0x00};
  fPort.Send(ping, 3);
}

void HUIControl::SetLamp(uint32_t lamp, bool on) {
  uint8_t zone = 0, port = 0;
  if (!LampAddress(lamp, &zone, &port)) return;
  const uint8_t bytes[6] = {0xB0, 0x0C, zone, 0xB0, 0x2C, static_cast<uint8_t>(port + (on ? 0x40 : 0))};
  fPort.Send(bytes, 6);
}

void HUIControl::SendFaders(bool force) {
  for (int i = 0; i < 8; ++i) {
    if (!force && fCurrent[i] == fSent[i]) continue;
    fSent[i] = fCurrent[i];
    const uint32_t v = ScaleValue(static_cast<uint32_t>(fCurrent[i]), 32768, 511);
    const uint8_t bytes[6] = {0xB0, static_cast<uint8_t>(i), static_cast<uint8_t>((v >> 2) & 0x7F),
                              0xB0, static_cast<uint8_t>(0x20 + i), static_cast<uint8_t>((v & 3) << 5)};
    fPort.Send(bytes, 6);
  }
}

void HUIControl::ShowPanRing(uint32_t strip, uint32_t value) {
  const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(0x10 + strip),
                            static_cast<uint8_t>((ScaleValue(value, 127, 10) + 1) & 0x7F)};
  fPort.Send(bytes, 3);
}

void HUIControl::ShowTrimRing(uint32_t strip, uint32_t value) {
  uint32_t ring = 0;
  if (value != 0) {
    ring = ScaleValue(value > 64 ? value - 64 : 0, 191, 10) + 1;
    if (value > 64) ring += 0x40;
  }
  const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(0x10 + strip), static_cast<uint8_t>(ring & 0x7F)};
  fPort.Send(bytes, 3);
}

void HUIControl::SendModeText(const char* four) {
  uint8_t bytes[13] = {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x08};
  for (int k = 0; k < 4; ++k) bytes[8 + k] = static_cast<uint8_t>(four[k]);
  bytes[12] = 0xF7;
  fPort.Send(bytes, sizeof(bytes));
}

void HUIControl::ShowVpotMode(uint32_t mode) {
  SetLamp(kLampPanMode, mode == 0);
  SendModeText(mode == 0 ? "Pan " : mode == 1 ? "Trim" : "    ");
}

void HUIControl::SetStripText(uint32_t strip, const char* text) {
  if (strip >= 8) return;
  uint8_t bytes[13] = {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, static_cast<uint8_t>(strip)};
  const size_t length = text ? std::strlen(text) : 0;
  for (size_t k = 0; k < 4; ++k) bytes[8 + k] = k < length ? static_cast<uint8_t>(text[k] & 0x7F) : 0x20;
  bytes[12] = 0xF7;
  fPort.Send(bytes, sizeof(bytes));
}

void HUIControl::SendMainLine(int line, const std::string& text) {
  std::string padded = text;
  padded.resize(40, ' ');
  uint8_t bytes[52] = {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x12};
  size_t at = 7;
  for (int zone = 0; zone < 4; ++zone) {
    bytes[at++] = static_cast<uint8_t>(4 * line + zone);
    for (int k = 0; k < 10; ++k) bytes[at++] = static_cast<uint8_t>(padded[10 * zone + k] & 0x7F);
  }
  bytes[at] = 0xF7;
  fPort.Send(bytes, sizeof(bytes));
}

void HUIControl::ShowTitle() {
  const uint32_t mix = fGroup->FollowedMix();
  SendMainLine(0, "Quorla DSP - " + QueryText(2, 16, mix, 0));
  const std::string name = QueryText(2, 8, mix, 0);
  const bool shown = !name.empty() && name[0] >= 0x41 && name[0] <= 0x7A;
  SendMainLine(1, shown ? name : std::string());
}

void HUIControl::ClearDisplay() {
  SendMainLine(0, std::string());
  SendMainLine(1, std::string());
  SendModeText("    ");
}

int HUIControl::MasterAction(uint8_t zone, uint8_t port, bool on) const {
  const bool mixView = fGroup->MixView();
  switch (zone) {
    case 0x0A:
      if (!on) return 0;
      switch (port) {
        case 0: return mixView ? 15 : 11;
        case 1: return mixView ? 17 : 13;
        case 2: return mixView ? 16 : 12;
        case 3: return mixView ? 18 : 14;
        default: return 0;
      }
    case 0x0B:
      switch (port) {
        case 0: return on && !mixView ? 10 : 0;
        case 1: return on && mixView ? 9 : 0;
        case 2: return on ? (fGroup->TrimMode() ? 7 : 8) : 0;
        case 4: return on ? 21 : 22;
        case 5: return on ? 19 : 20;
        default: return 0;
      }
    case 0x0E: return port == 0 ? (on ? 19 : 20) : 0;
    case 0x0F:
    case 0x10:
      if (!on || port > 3) return 0;
      if (port == 0 || port == 2) return mixView ? 9 : 0;
      return mixView ? 0 : 10;
    case 0x1C:
      if (port == 0) return on ? 21 : 22;
      if (port == 5) return on ? 19 : 20;
      return 0;
    default: return 0;
  }
}

void HUIControl::Switch(uint8_t zone, uint8_t port, bool on) {
  const int master = MasterAction(zone, port, on);
  if (master) {
    fGroup->DoAction(master, Modifiers());
    return;
  }
  if (zone == 0x0B && port == 7) {
    fAlternate = on;
    return;
  }
  if (zone == 0x08) {
    switch (port) {
      case 0: fControl = on; break;
      case 1: fShift = on; break;
      case 4: fZone8Port4 = on; break;
      case 5: fOption = on; break;
      default: break;
    }
    return;
  }
  if (zone > 7 || !on) return;
  Host* host = fGroup->FollowedHost();
  const uint32_t mix = fGroup->FollowedMix();
  uint32_t channel = 0;
  ChannelForStrip(zone, &channel);
  if (fGroup->MixView()) {
    if (port == 1) {
      const uint32_t entry = zone + fMixOffset;
      if (entry < fGroup->EntryCount()) fGroup->SelectMix(entry);
    } else if (port == 2) {
      Host* h = nullptr;
      uint32_t m = 0;
      MixForStrip(zone, &h, &m);
      if (h) Toggle(h, 2, 2, m, 0, Modifiers());
    }
    return;
  }
  auto switches = [&] {
    Toggle(host, 1, 4, mix, channel, Modifiers());
    Toggle(host, 1, 4096, mix, channel, Modifiers());
  };
  switch (port) {
    case 2:
      if (fAlternate) Toggle(host, 1, 8, mix, channel, Modifiers());
      else Toggle(host, 1, 64, mix, channel, Modifiers());
      break;
    case 3:
      if (fAlternate) switches();
      else Toggle(host, 1, 32, mix, channel, Modifiers());
      break;
    case 6: Toggle(host, 1, 8, mix, channel, Modifiers()); break;
    case 7: switches(); break;
    default: break;
  }
}

void HUIControl::Knob(uint8_t controller, uint8_t value) {
  if (fGroup->MixView()) return;
  const uint32_t strip = controller & 7;
  uint32_t channel = 0;
  if (!ChannelForStrip(strip, &channel)) return;
  uint32_t ticks = value & 0x2F;
  if (ticks > 1) ticks *= 2;
  const bool up = (value & 0x40) != 0;
  Host* host = fGroup->FollowedHost();
  const uint32_t mix = fGroup->FollowedMix();
  if (!fGroup->TrimMode()) {
    const uint32_t now = Query(1, 16, mix, channel);
    const uint32_t next = up ? std::min<uint32_t>(now + ticks, 128) : (now > ticks ? now - ticks : 0);
    SendToHost(host, 1, 16, mix, channel, next, Modifiers());
  } else {
    const uint32_t now = Query(1, 2, 0, channel);
    uint32_t next = up ? now + ticks : (now > ticks ? now - ticks : 0);
    next = std::min<uint32_t>(std::max<uint32_t>(next, 64), 255);
    SendToHost(host, 1, 2, 0, channel, next, Modifiers());
  }
}

void HUIControl::HandleMidi(const uint8_t* bytes, size_t length) {
  if (length < 3 || !fGroup->FollowedHost()) return;
  // Only control changes: system messages (clock, active sensing) carry
  // no switch, fader or knob.
  if (bytes[0] < 0xB0 || bytes[0] > 0xBF) return;
  const uint8_t controller = bytes[1];
  const uint8_t value = bytes[2];
  if (!fPending) {
    if (controller <= 0x07 || controller == 0x0F) {
      fFirst[0] = bytes[0];
      fFirst[1] = controller;
      fFirst[2] = value;
      fPending = true;
    } else if (controller >= 0x40 && controller <= 0x47) {
      Knob(controller, value);
    }
    return;
  }
  fPending = false;
  if (fFirst[1] <= 0x07) {
    const uint32_t strip = fFirst[1];
    const uint32_t pos = (static_cast<uint32_t>(fFirst[2]) << 2) | (value >> 5);
    const uint32_t level = pos >= 506 ? 32768 : pos <= 4 ? 0 : ScaleValue(pos, 511, 32768);
    SetFaderValue(strip, static_cast<int32_t>(level));
    if (fGroup->MixView()) {
      Host* h = nullptr;
      uint32_t m = 0;
      MixForStrip(strip, &h, &m);
      if (h) SendToHost(h, 2, 4, m, 0, level, Modifiers());
    } else {
      uint32_t channel = 0;
      if (ChannelForStrip(strip, &channel))
        SendToHost(fGroup->FollowedHost(), 1, 128, fGroup->FollowedMix(), channel, level, Modifiers());
    }
  } else if (fFirst[1] == 0x0F && controller == 0x2F) {
    Switch(fFirst[2], value & 7, (value & 0x40) != 0);
  }
}
