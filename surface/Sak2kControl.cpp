#include "surface/Sak2kControl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "surface/GroupMaster.h"

namespace {

constexpr uint8_t kRowHead[8] = {0xF0, 0x00, 0x01, 0x36, 0x2A, 0x00, 0x44, 0x70};

}  // namespace

Sak2kControl::Sak2kControl(GroupMaster* group, const SurfaceEntry& entry) : ControlSurface(group, entry) {
  for (uint8_t row = 0; row < 2; ++row) {
    std::memcpy(fRows[row], kRowHead, sizeof(kRowHead));
    fRows[row][8] = row;
    fRows[row][9] = 0x00;
    std::memset(fRows[row] + 10, ' ', 80);
    fRows[row][90] = 0xF7;
  }
}

Sak2kControl::~Sak2kControl() {
  if (fPort.IsOpen()) {
    SendStartUp();
    fLayer = 0;  // the layer lamp goes dark without refreshing a group being torn down
    SetLamp(kLampLayer, false);
  }
}

void Sak2kControl::SendStartUp() {
  static const uint8_t kFirst[13] = {0xF0, 0x00, 0x01, 0x36, 0x2A, 0x7F, 0x44, 0x00, 0x00, 0x00, 0x53, 0x00, 0xF7};
  static const uint8_t kSecond[19] = {0xF0, 0x00, 0x01, 0x36, 0x2A, 0x7F, 0x41, 0x00, 0x00, 0x33,
                                      0x02, 0x00, 0x12, 0x01, 0x44, 0x69, 0x67, 0x50, 0xF7};
  fPort.Send(kFirst, sizeof(kFirst));
  SurfaceMidiPort::Pause();
  fPort.Send(kSecond, sizeof(kSecond));
}

void Sak2kControl::Start() {
  SendStartUp();
  SetLayer(0);
}

void Sak2kControl::SetLayer(uint32_t layer) {
  if (layer == fLayer) return;
  fLayer = layer;
  fButtonLayer = layer == 1;
  SetLamp(kLampLayer, layer == 1);
  fGroup->RefreshAll();
}

void Sak2kControl::SendFaders(bool force) {
  for (int i = 0; i < kFaders; ++i) {
    if (!force && fCurrent[i] == fSent[i]) continue;
    fSent[i] = fCurrent[i];
    const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(0x17 + i),
                              static_cast<uint8_t>(ScaleValue(static_cast<uint32_t>(fCurrent[i]), 32768, 127) & 0x7F)};
    fPort.Send(bytes, 3);
  }
}

void Sak2kControl::ShowPanRing(uint32_t strip, uint32_t value) {
  const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(0x53 + strip),
                            static_cast<uint8_t>((ScaleValue(value, 128, 31) + 1) & 0x7F)};
  fPort.Send(bytes, 3);
}

void Sak2kControl::ShowVpotMode(uint32_t mode) { SetLamp(kLampPanMode, mode == 0); }

void Sak2kControl::ShowMixMute(bool on) { SetLamp(kLampMixMute, on); }

void Sak2kControl::SetLamp(uint32_t lamp, bool on) {
  int code = -1;
  bool solo = false;
  const bool mixView = fGroup->MixView();
  if (lamp == kLampPanMode) code = 0x13;
  else if (lamp == kLampChannelView) code = 0x1E;
  else if (lamp == kLampMixView) code = 0x1F;
  else if (lamp >= 4 && lamp < 20) {
    if (mixView || fLayer != 1) return;
    code = static_cast<int>(lamp - 3);
    solo = true;
  } else if (lamp >= 20 && lamp < 36) {
    if (!mixView && fLayer != 0) return;
    code = static_cast<int>(lamp - 19);
  } else if (lamp >= 36 && lamp < 52) code = static_cast<int>(lamp - 27);
  else if (lamp == kLampLayer) code = 0x00;
  else if (lamp == kLampMixMute) code = 0x11;
  if (code < 0) return;
  const uint8_t controller = on ? (solo ? 0x25 : 0x01) : 0x00;
  const uint8_t bytes[3] = {0xB0, controller, static_cast<uint8_t>(code & 0x7F)};
  fPort.Send(bytes, 3);
}

void Sak2kControl::SetStripText(uint32_t strip, const char* text) {
  if (strip >= 8) return;
  uint8_t* row = fRows[strip / 4];
  const size_t column = 43 + 10 * (strip % 4);
  const size_t length = text ? std::strlen(text) : 0;
  for (size_t k = 0; k < 5; ++k) row[10 + column + k] = k < length ? static_cast<uint8_t>(text[k] & 0x7F) : ' ';
  fPort.Send(row, kRowBytes);
}

void Sak2kControl::SendRow(uint8_t row, const char* text80) {
  uint8_t bytes[kRowBytes];
  std::memcpy(bytes, kRowHead, sizeof(kRowHead));
  bytes[8] = row;
  bytes[9] = 0x00;
  for (size_t k = 0; k < 80; ++k) bytes[10 + k] = static_cast<uint8_t>(text80[k] & 0x7F);
  bytes[90] = 0xF7;
  fPort.Send(bytes, sizeof(bytes));
}

void Sak2kControl::ShowTitle() {
  const uint32_t mix = fGroup->FollowedMix();
  std::string left = "Quorla DSP - " + QueryText(2, 16, mix, 0);
  left.resize(30, ' ');
  std::string name = QueryText(2, 8, mix, 0);
  name.resize(20, ' ');
  const std::string text = left + std::string(10, ' ') + name + " TALKBACK " + "LISTENBACK";
  SendRow(2, text.c_str());
}

void Sak2kControl::ClearDisplay() {
  const std::string spaces(80, ' ');
  for (uint8_t row = 0; row < 3; ++row) SendRow(row, spaces.c_str());
}

void Sak2kControl::Button(uint32_t button, bool pressed) {
  Host* host = fGroup->FollowedHost();
  const uint32_t mix = fGroup->FollowedMix();
  if (button == 56) {
    fShift = pressed;
    return;
  }
  if (!pressed) return;
  if (button == 0) {
    fButtonLayer = !fButtonLayer;
    ToggleLayer();
  } else if (button >= 1 && button <= 8) {
    uint32_t channel = 0;
    ChannelForStrip(button - 1, &channel);
    if (fButtonLayer) {
      Toggle(host, 1, 32, mix, channel, Modifiers());
    } else if (!fGroup->MixView()) {
      Toggle(host, 1, 64, mix, channel, Modifiers());
    } else {
      Host* h = nullptr;
      uint32_t m = 0;
      MixForStrip(button - 1, &h, &m);
      if (h) Toggle(h, 2, 2, m, 0, Modifiers());
    }
  } else if (button >= 9 && button <= 16) {
    const uint32_t entry = button - 9 + fMixOffset;
    if (fGroup->MixView() && entry < fGroup->EntryCount()) fGroup->SelectMix(entry);
  } else if (button == 17) {
    Toggle(host, 2, 2, mix, 0, Modifiers());
  }
}

void Sak2kControl::Knob(uint8_t controller, uint8_t value) {
  if (fGroup->MixView()) return;
  const uint32_t strip = controller - 0x53u;
  uint32_t channel = 0;
  if (!ChannelForStrip(strip, &channel)) return;
  const bool up = value <= 0x40;
  const uint32_t amount = up ? value : 0x80u - value;
  Host* host = fGroup->FollowedHost();
  const uint32_t mix = fGroup->FollowedMix();
  if (!fGroup->TrimMode()) {
    const uint32_t now = Query(1, 16, mix, channel);
    const uint32_t next = up ? std::min<uint32_t>(now + amount, 128) : (now > amount ? now - amount : 0);
    SendToHost(host, 1, 16, mix, channel, next, Modifiers());
  } else {
    const uint32_t now = Query(1, 2, 0, channel);
    uint32_t next = up ? now + amount : (now > amount ? now - amount : 0);
    next = std::min<uint32_t>(std::max<uint32_t>(next, 64), 255);
    SendToHost(host, 1, 2, 0, channel, next, Modifiers());
  }
}

void Sak2kControl::HandleMidi(const uint8_t* bytes, size_t length) {
  if (length < 3 || !fGroup->FollowedHost()) return;
  // Control changes only; system messages carry no control.
  if (bytes[0] < 0xB0 || bytes[0] > 0xBF) return;
  const uint8_t controller = bytes[1];
  const uint8_t value = bytes[2];
  if (controller <= 0x01) {
    const bool pressed = controller == 0x01;
    const bool mixView = fGroup->MixView();
    int action = 0;
    switch (value) {
      case 19: action = pressed ? (fGroup->TrimMode() ? 7 : 8) : 0; break;
      case 30: action = pressed ? 9 : 0; break;
      case 31: action = pressed ? 10 : 0; break;
      case 34: action = pressed ? (mixView ? 15 : 11) : 0; break;
      case 35: action = pressed ? (mixView ? 16 : 12) : 0; break;
      case 36: action = pressed ? (mixView ? 17 : 13) : 0; break;
      case 37: action = pressed ? (mixView ? 18 : 14) : 0; break;
      case 77: action = pressed ? 19 : 20; break;
      case 78: action = pressed ? 21 : 22; break;
      default: break;
    }
    if (action) {
      fGroup->DoAction(action, Modifiers());
      return;
    }
  }
  if (controller >= 0x17 && controller <= 0x1E) {
    const uint32_t strip = controller - 0x17u;
    const uint32_t level = ScaleValue(value, 127, 32768);
    SetFaderValue(strip, static_cast<int32_t>(level));
    if (!fGroup->MixView()) {
      uint32_t channel = 0;
      if (ChannelForStrip(strip, &channel))
        SendToHost(fGroup->FollowedHost(), 1, 128, fGroup->FollowedMix(), channel, level, Modifiers());
    } else {
      Host* h = nullptr;
      uint32_t m = 0;
      MixForStrip(strip, &h, &m);
      if (h) SendToHost(h, 2, 4, m, 0, level, Modifiers());
    }
  } else if (controller == 0x1F) {
    const uint32_t level = ScaleValue(value, 127, 32768);
    SetFaderValue(8, static_cast<int32_t>(level));
    SendToHost(fGroup->FollowedHost(), 2, 4, fGroup->FollowedMix(), 0, level, Modifiers());
  } else if (controller <= 0x02) {
    Button(value, controller != 0x00);
  } else if (controller >= 0x53 && controller <= 0x5A) {
    Knob(controller, value);
  }
}
