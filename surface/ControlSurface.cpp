#include "surface/ControlSurface.h"

#include <cstdio>
#include <cstring>

#include "surface/GroupMaster.h"

using QuorlaPlugInApi::PlugInCommandRequest;
using QuorlaPlugInApi::PlugInValueRequest;

uint32_t ScaleValue(uint32_t value, uint32_t inMax, uint32_t outMax) {
  if (inMax == 0) return 0;
  const float result = (static_cast<float>(outMax) / static_cast<float>(inMax)) * static_cast<float>(value);
  return static_cast<uint32_t>(result);
}

ControlSurface::ControlSurface(GroupMaster* group, const SurfaceEntry& entry) : fPort(entry), fGroup(group) {}

ControlSurface::~ControlSurface() { fPort.Close(); }

uint32_t ControlSurface::Query(uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel, Host* host) const {
  if (!host) host = fGroup->FollowedHost();
  if (!host) return 0;
  PlugInValueRequest request{};
  request.kind = kind;
  request.parameter = selector;
  request.mix = mix;
  request.channel = channel;
  if (!host->Query(&request)) return 0;
  return request.value;
}

std::string ControlSurface::QueryText(uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel,
                                      Host* host) const {
  if (!host) host = fGroup->FollowedHost();
  if (!host) return {};
  PlugInValueRequest request{};
  request.kind = kind;
  request.parameter = selector;
  request.mix = mix;
  request.channel = channel;
  if (!host->Query(&request)) return {};
  request.text[sizeof(request.text) - 1] = 0;
  return std::string(request.text);
}

void ControlSurface::SendToHost(Host* host, uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel,
                                uint32_t value, uint32_t modifiers) {
  if (!host) return;
  PlugInValueRequest request{};
  request.kind = 2;
  request.parameter = 1024;
  request.mix = mix;
  request.value = modifiers;
  host->Set(&request);
  request = PlugInValueRequest{};
  request.kind = kind;
  request.parameter = selector;
  request.mix = mix;
  request.channel = channel;
  request.value = value;
  host->Set(&request);
  request = PlugInValueRequest{};
  request.kind = 2;
  request.parameter = 1024;
  request.mix = mix;
  host->Set(&request);
}

void ControlSurface::Toggle(Host* host, uint32_t kind, uint32_t selector, uint32_t mix, uint32_t channel,
                            uint32_t modifiers) {
  const uint32_t now = Query(kind, selector, mix, channel, host);
  SendToHost(host, kind, selector, mix, channel, now == 0 ? 1 : 0, modifiers);
}

void ControlSurface::RefreshChannels(uint32_t offset) {
  fPort.Reset();
  const uint32_t count = fGroup->ChannelCount();
  const uint32_t mix = fGroup->FollowedMix();
  if (!fGroup->FollowedHost()) return;
  fChannelOffset = offset;
  const bool trim = fGroup->TrimMode();
  ShowVpotMode(trim ? 1 : 0);
  ShowMixMute(Query(2, 2, mix, 0) != 0);
  for (uint32_t s = 0; s < 8; ++s) {
    const uint32_t c = offset + s;
    std::string text;
    SetLamp(kLampSelect + s, false);
    if (c < count) {
      SetLamp(kLampSelect + s, false);
      const uint32_t caps = Query(1, 1, mix, c);
      if (trim) ShowTrimRing(s, (caps & 2) ? Query(1, 2, 0, c) : 0);
      else if (caps & 0x10) ShowPanRing(s, Query(1, 16, mix, c));
      SetLamp(kLampSwitch4 + s, ((caps & 4) ? Query(1, 4, 0, c) : 0) != 0);
      SetLamp(kLampSwitch4 + s, ((caps & 0x1000) ? Query(1, 4096, 0, c) : 0) != 0);
      SetLamp(kLampSwitch8 + s, ((caps & 8) ? Query(1, 8, 0, c) : 0) != 0);
      if (caps & 0x20) SetLamp(kLampSolo + s, Query(1, 32, mix, c) != 0);
      if (caps & 0x40) SetLamp(kLampMute + s, Query(1, 64, mix, c) != 0);
      if (caps & 0x80) SetFaderValue(s, static_cast<int32_t>(Query(1, 128, mix, c)));
      text = QueryText(1, 1024, mix, c);
    } else {
      ShowPanRing(s, 0);
      SetLamp(kLampSolo + s, false);
      SetLamp(kLampMute + s, false);
      SetLamp(kLampSwitch4 + s, false);
      SetLamp(kLampSwitch8 + s, false);
      SetFaderValue(s, 0);
      text = "       ";
    }
    SetStripText(s, text.c_str());
  }
  SetLamp(kLampChannelView, true);
  SetLamp(kLampMixView, false);
  SetFaderValue(8, static_cast<int32_t>(Query(2, 4, mix, 0)));
  ShowTitle();
}

void ControlSurface::RefreshMixes(uint32_t offset) {
  fPort.Reset();
  const uint32_t entries = fGroup->EntryCount();
  Host* followed = fGroup->FollowedHost();
  const uint32_t followedMix = fGroup->FollowedMix();
  if (!followed) return;
  fMixOffset = offset;
  ShowVpotMode(2);
  ShowMixMute(Query(2, 2, followedMix, 0) != 0);
  for (uint32_t s = 0; s < 8; ++s) {
    const uint32_t e = offset + s;
    ShowTrimRing(s, 0);
    SetLamp(kLampSolo + s, false);
    SetLamp(kLampSwitch4 + s, false);
    SetLamp(kLampSwitch8 + s, false);
    std::string text = "       ";
    uint32_t mute = 0, level = 0;
    Host* h = nullptr;
    uint32_t m = 0;
    if (e < entries) {
      const auto entry = fGroup->GetEntry(e);
      h = entry.first;
      m = entry.second;
      if (h) {
        mute = Query(2, 2, m, 0, h);
        level = Query(2, 4, m, 0, h);
        char label[16];
        std::snprintf(label, sizeof(label), "B %u ", e + 1);
        text = label;
      }
    }
    SetLamp(kLampSelect + s, h && h == followed && m == followedMix);
    SetLamp(kLampMute + s, mute != 0);
    SetFaderValue(s, static_cast<int32_t>(level));
    SetStripText(s, text.c_str());
  }
  SetLamp(kLampChannelView, false);
  SetLamp(kLampMixView, true);
  SetFaderValue(8, static_cast<int32_t>(Query(2, 4, followedMix, 0)));
  ShowTitle();
}

void ControlSurface::Blank() {
  fPort.Reset();
  for (uint32_t s = 0; s < 8; ++s) {
    SetLamp(kLampSolo + s, false);
    SetLamp(kLampMute + s, false);
    SetLamp(kLampSwitch4 + s, false);
    SetLamp(kLampSwitch8 + s, false);
    SetLamp(kLampSelect + s, false);
    ShowTrimRing(s, 0);
    SetFaderValue(s, 0);
    SetStripText(s, "");
  }
  SetFaderValue(8, 0);
  SetLamp(kLampChannelView, false);
  SetLamp(kLampMixView, false);
  ShowVpotMode(2);
  SetLamp(kLampSoloActive, false);
  ClearDisplay();
  SendFaders(true);
  // Only an open port has anything in flight worth waiting for.
  if (fPort.IsOpen()) SurfaceMidiPort::Pause();
}

void ControlSurface::Poll() {
  Tick();
  uint32_t message = 0;
  while (fPort.PopMessage(&message)) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16), static_cast<uint8_t>(message >> 24)};
    HandleMidi(bytes, 3);
  }
}

void ControlSurface::SetFaderValue(uint32_t index, int32_t value) {
  if (index < kFaders) fCurrent[index] = value;
}

bool ControlSurface::ChannelForStrip(uint32_t strip, uint32_t* channel) const {
  *channel = fChannelOffset + strip;
  return strip < 8 && *channel < fGroup->ChannelCount();
}

bool ControlSurface::StripForChannel(uint32_t channel, uint32_t* strip) const {
  if (channel < fChannelOffset || channel >= fChannelOffset + 8) return false;
  *strip = channel - fChannelOffset;
  return true;
}

void ControlSurface::MixForStrip(uint32_t strip, Host** host, uint32_t* mix) const {
  *host = nullptr;
  *mix = 0;
  if (strip >= 8) return;
  const auto entry = fGroup->GetEntry(fMixOffset + strip);
  *host = entry.first;
  *mix = entry.second;
}

bool ControlSurface::StripForMix(Host* host, uint32_t mix, uint32_t* strip) const {
  for (uint32_t s = 0; s < 8; ++s) {
    Host* h = nullptr;
    uint32_t m = 0;
    MixForStrip(s, &h, &m);
    if (h && h == host && m == mix) {
      *strip = s;
      return true;
    }
  }
  return false;
}

void ControlSurface::HandleNotification(const PlugInCommandRequest* request) {
  Host* followed = fGroup->FollowedHost();
  if (!request || !followed) return;
  const uint32_t value = request->value;
  if (request->kind == 1) {
    uint32_t strip = 0;
    if (fGroup->MixView() || request->sender != followed || !StripForChannel(request->channel, &strip)) return;
    const bool followedMix = request->mix == fGroup->FollowedMix();
    switch (request->parameter) {
      case 2:
        if (fGroup->TrimMode()) ShowTrimRing(strip, value);
        break;
      case 4:
      case 4096: SetLamp(kLampSwitch4 + strip, value != 0); break;
      case 8: SetLamp(kLampSwitch8 + strip, value != 0); break;
      case 16:
        if (!fGroup->TrimMode() && followedMix) ShowPanRing(strip, value);
        break;
      case 32:
        if (followedMix) SetLamp(kLampSolo + strip, value != 0);
        break;
      case 64:
        if (followedMix) SetLamp(kLampMute + strip, value != 0);
        break;
      case 128:
        if (followedMix) SetFaderValue(strip, static_cast<int32_t>(value));
        break;
      default: break;
    }
  } else if (request->kind == 2) {
    uint32_t strip = 0;
    const bool found = StripForMix(request->sender, request->mix, &strip);
    switch (request->parameter) {
      case 1: fGroup->SelectMix(fGroup->SelectedIndex()); break;
      case 2:
        if (fGroup->MixView() && found) SetLamp(kLampMute + strip, value != 0);
        break;
      case 4:
        if (fGroup->MixView() && found) SetFaderValue(strip, static_cast<int32_t>(value));
        if (request->sender == followed && request->mix == fGroup->FollowedMix())
          SetFaderValue(8, static_cast<int32_t>(value));
        break;
      case 8: ShowTitle(); break;
      default: break;
    }
  }
}
