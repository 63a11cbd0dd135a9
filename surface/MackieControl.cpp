#include "surface/MackieControl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "surface/GroupMaster.h"

MackieControl::MackieControl(GroupMaster* group, const SurfaceEntry& entry) : ControlSurface(group, entry) {}

int MackieControl::LampNote(uint32_t lamp) {
  if (lamp == kLampSoloActive) return 0x73;
  if (lamp == kLampPanMode) return 0x2A;
  if (lamp == kLampChannelView) return 0x32;
  if (lamp >= 4 && lamp < 20) return static_cast<int>(0x08 + lamp - 4);
  if (lamp >= 20 && lamp < 36) return static_cast<int>(0x10 + lamp - 20);
  if (lamp >= 36 && lamp < 52) return static_cast<int>(0x18 + lamp - 36);
  if (lamp >= 52 && lamp < 68) return static_cast<int>(0x68 + lamp - 52);
  if (lamp >= 68 && lamp < 78) return static_cast<int>(lamp - 68);
  return -1;
}

void MackieControl::SetLamp(uint32_t lamp, bool on) {
  const int note = LampNote(lamp);
  if (note < 0) return;
  const uint8_t bytes[3] = {0x90, static_cast<uint8_t>(note & 0x7F), static_cast<uint8_t>(on ? 0x7F : 0x00)};
  fPort.Send(bytes, 3);
}

void MackieControl::SendFaders(bool force) {
  for (int i = 0; i < kFaders; ++i) {
    if (!force && fCurrent[i] == fSent[i]) continue;
    fSent[i] = fCurrent[i];
    const uint32_t v = ScaleValue(static_cast<uint32_t>(fCurrent[i]), 32768, 16383);
    const uint8_t bytes[3] = {static_cast<uint8_t>(0xE0 + i), static_cast<uint8_t>(v & 0x7F),
                              static_cast<uint8_t>((v >> 7) & 0x7F)};
    fPort.Send(bytes, 3);
  }
}

void MackieControl::ShowPanRing(uint32_t strip, uint32_t value) {
  const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(0x30 + strip),
                            static_cast<uint8_t>((ScaleValue(value, 127, 10) + 1) & 0x7F)};
  fPort.Send(bytes, 3);
}

void MackieControl::ShowTrimRing(uint32_t strip, uint32_t value) {
  uint32_t ring = 0;
  if (value != 0) {
    ring = ScaleValue(value > 64 ? value - 64 : 0, 191, 10) + 1;
    if (value > 64) ring += 0x40;
  }
  const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(0x30 + strip), static_cast<uint8_t>(ring & 0x7F)};
  fPort.Send(bytes, 3);
}

void MackieControl::ShowVpotMode(uint32_t mode) { SetLamp(kLampPanMode, mode == 0); }

void MackieControl::SetStripText(uint32_t strip, const char* text) {
  if (strip >= 8) return;
  uint8_t bytes[15] = {0xF0, 0x00, 0x00, 0x66, Model(), 0x12, static_cast<uint8_t>(7 * (strip + 8))};
  const size_t length = text ? std::strlen(text) : 0;
  for (size_t k = 0; k < 7; ++k) bytes[7 + k] = k < length ? static_cast<uint8_t>(text[k] & 0x7F) : 0x20;
  bytes[14] = 0xF7;
  fPort.Send(bytes, sizeof(bytes));
}

void MackieControl::ShowTitle() {
  std::string title = QueryText(2, 16, fGroup->FollowedMix(), 0) + " Quorla DSP - " +
                      QueryText(2, 8, fGroup->FollowedMix(), 0);
  if (title.size() < 55) title.resize(55, ' ');
  uint8_t bytes[62] = {0xF0, 0x00, 0x00, 0x66, Model(), 0x12, 0x00};
  for (size_t k = 0; k < 54; ++k) bytes[7 + k] = static_cast<uint8_t>(title[k] & 0x7F);
  bytes[61] = 0xF7;
  fPort.Send(bytes, sizeof(bytes));
}

void MackieControl::ClearDisplay() {
  const uint8_t head[7] = {0xF0, 0x00, 0x00, 0x66, Model(), 0x12, 0x00};
  fPort.Send(head, sizeof(head));
  const std::string spaces(55, ' ');
  fPort.Send(reinterpret_cast<const uint8_t*>(spaces.data()), spaces.size());
  const uint8_t end = 0xF7;
  fPort.Send(&end, 1);
}

void MackieControl::DoNote(uint8_t note, bool pressed) {
  Host* host = fGroup->FollowedHost();
  const uint32_t mix = fGroup->FollowedMix();
  const bool mixView = fGroup->MixView();
  switch (note) {
    case 0x3C: fGroup->DoAction(pressed ? 19 : 20, Modifiers()); return;
    case 0x3D: fGroup->DoAction(pressed ? 21 : 22, Modifiers()); return;
    case 0x46: fShift = pressed; return;
    case 0x47: fOption = pressed; return;
    case 0x48: fControl = pressed; return;
    case 0x49: fAlt = pressed; return;
    default: break;
  }
  if (!pressed || note >= 0x28) return;
  const uint32_t strip = note % 8;
  uint32_t channel = 0;
  const bool valid = ChannelForStrip(strip, &channel);
  const int row = note / 8;
  if (!mixView) {
    if (!valid) return;
    switch (row) {
      case 0: Toggle(host, 1, 8, 0, channel, Modifiers()); break;
      case 1: Toggle(host, 1, 32, mix, channel, Modifiers()); break;
      case 2: Toggle(host, 1, 64, mix, channel, Modifiers()); break;
      case 4:
        Toggle(host, 1, 4, 0, channel, Modifiers());
        Toggle(host, 1, 4096, 0, channel, Modifiers());
        break;
      default: break;
    }
  } else if (row == 2) {
    Host* h = nullptr;
    uint32_t m = 0;
    MixForStrip(strip, &h, &m);
    if (h) Toggle(h, 2, 2, m, 0, Modifiers());
  } else if (row == 3) {
    const uint32_t entry = strip + fMixOffset;
    if (entry < fGroup->EntryCount()) fGroup->SelectMix(entry);
  }
}

void MackieControl::HandleMidi(const uint8_t* bytes, size_t length) {
  if (length < 3 || !fGroup->FollowedHost()) return;
  const uint8_t status = bytes[0];
  Host* host = fGroup->FollowedHost();
  const uint32_t mix = fGroup->FollowedMix();
  // Only pitch bend moves a fader: system messages (clock, active sensing)
  // share the top bits but carry no fader value.
  if (status >= 0xE0 && status <= 0xEF) {
    const uint32_t i = status & 0x0F;
    const uint32_t value = ScaleValue(((bytes[2] & 0x7Fu) << 7) | (bytes[1] & 0x7Fu), 16383, 32768);
    SetFaderValue(i, static_cast<int32_t>(value));
    if (i < 8) {
      if (!fGroup->MixView()) {
        uint32_t channel = 0;
        if (ChannelForStrip(i, &channel)) SendToHost(host, 1, 128, mix, channel, value, Modifiers());
      } else {
        Host* h = nullptr;
        uint32_t m = 0;
        MixForStrip(i, &h, &m);
        if (h) SendToHost(h, 2, 4, m, 0, value, Modifiers());
      }
    } else if (i == 8) {
      SendToHost(host, 2, 4, mix, 0, value, Modifiers());
    }
    return;
  }
  if (status == 0x90) {
    DoNote(bytes[1], bytes[2] != 0);
    return;
  }
  if (status == 0xB0) {
    if (fGroup->MixView()) return;
    const uint32_t strip = bytes[1] & 0x0F;
    uint32_t channel = 0;
    if (!ChannelForStrip(strip, &channel)) return;
    uint32_t ticks = bytes[2] & 0x0F;
    if (ticks > 2) ticks *= 2;
    const bool down = (bytes[2] & 0x40) != 0;
    if (!fGroup->TrimMode()) {
      const uint32_t now = Query(1, 16, mix, channel);
      const uint32_t next = down ? (now > ticks ? now - ticks : 0) : std::min<uint32_t>(now + ticks, 128);
      SendToHost(host, 1, 16, mix, channel, next, Modifiers());
    } else {
      const uint32_t now = Query(1, 2, 0, channel);
      uint32_t next = down ? (now > ticks ? now - ticks : 0) : now + ticks;
      next = std::min<uint32_t>(std::max<uint32_t>(next, 64), 255);
      SendToHost(host, 1, 2, 0, channel, next, Modifiers());
    }
  }
}

void MasterMackieControl::HandleMidi(const uint8_t* bytes, size_t length) {
  if (length < 3 || !fGroup->FollowedHost()) return;
  if (bytes[0] == 0x90) {
    const bool pressed = bytes[2] != 0;
    const bool mixView = fGroup->MixView();
    int action = 0;
    switch (bytes[1]) {
      case 0x2A: action = pressed ? (fGroup->TrimMode() ? 7 : 8) : 0; break;
      case 0x2E: action = pressed ? (mixView ? 17 : 13) : 0; break;
      case 0x2F: action = pressed ? (mixView ? 18 : 14) : 0; break;
      case 0x30: action = pressed ? (mixView ? 15 : 11) : 0; break;
      case 0x31: action = pressed ? (mixView ? 16 : 12) : 0; break;
      case 0x32: action = pressed ? (mixView ? 9 : 10) : 0; break;
      case 0x3C: action = pressed ? 19 : 20; break;
      case 0x3D: action = pressed ? 21 : 22; break;
      default: break;
    }
    if (action) {
      fGroup->DoAction(action, Modifiers());
      return;
    }
  }
  MackieControl::HandleMidi(bytes, length);
}
