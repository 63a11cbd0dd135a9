// The host's model of the card's DSP mixer: requests are applied with the
// ganging rules (all strips, all output pairs, stereo partners), committed,
// read back and handed to the observers as updates.
#include <algorithm>

#include "clientapi/sl/SLHost.h"

namespace zarn {

namespace {

constexpr uint32_t kMaxLevel = 32768;
constexpr uint32_t kMaxPan = 128;
constexpr uint32_t kMinTrim = 64;
constexpr uint32_t kMaxTrim = 255;
constexpr uint32_t kWidthPreference = 2;
constexpr uint32_t kBalancePreference = 1;

uint32_t Clamp(uint32_t parameter, uint32_t value) {
  switch (parameter) {
    case SLHost::kLevel: return std::min(value, kMaxLevel);
    case SLHost::kPan: return std::min(value, kMaxPan);
    case SLHost::kTrim: return std::clamp(value, kMinTrim, kMaxTrim);
    case SLHost::kSolo:
    case SLHost::kMute: return value ? 1 : 0;
    default: return value;
  }
}

// The balance law: a channel away from the balance side gets L x f(b),
// f(b) = (128 - b) x b / 4096, truncated.
uint32_t BalancedLevel(uint32_t level, uint32_t balance) {
  return static_cast<uint32_t>((static_cast<uint64_t>(level) * (128 - balance) * balance) / 4096);
}

}  // namespace

void SLHost::Queue(uint32_t changeClass, uint32_t parameter, uint32_t position, uint32_t strip, uint32_t value) {
  fUpdates.push_back(MakeMixerChange(changeClass, parameter, position, strip, value));
}

void SLHost::PostMixerChange(const MixerChange& request) {
  if (request.position >= fOutputPairs.size() || request.strip >= fStripCount) return;
  fRequests.push_back(request);
}

void SLHost::AddMixerObserver(MixerObserver* observer) {
  if (std::find(fObservers.begin(), fObservers.end(), observer) == fObservers.end()) fObservers.push_back(observer);
}

void SLHost::RemoveMixerObserver(MixerObserver* observer) {
  fObservers.erase(std::remove(fObservers.begin(), fObservers.end(), observer), fObservers.end());
}

void SLHost::CommitMixerChanges() {
  if (fHold) return;
  // Each request leaves the queue once applied, so a failure part-way keeps
  // only the requests not yet made (a toggle is never applied twice).
  while (!fRequests.empty()) {
    const MixerChange request = fRequests.front();
    ApplyRequest(request);
    fRequests.erase(fRequests.begin());
  }
  CommitMixer();
  ReadBackAndNotify();
}

void SLHost::ApplyRequest(const MixerChange& request) {
  if (request.position >= fOutputPairs.size() || request.strip >= fStripCount) return;
  if (request.changeClass == kClassStrip) ApplyStripChange(request);
  else if (request.changeClass == kClassOutput) ApplyOutputChange(request);
}

bool SLHost::WidthMode(uint32_t bus, uint32_t left) {
  return GetMixInputBalanceWidthPref(bus, left) == kWidthPreference;
}

void SLHost::SetStereoLevelPan(uint32_t bus, uint32_t left, uint32_t level, uint32_t panValue, bool widthMode,
                               bool setPan) {
  const uint32_t right = left + 1;
  if (widthMode) {
    SetMixInputLevel(bus, left, level);
    SetMixInputLevel(bus, right, level);
    if (setPan) {
      SetMixInputPan(bus, left, panValue);
      SetMixInputPan(bus, right, kMaxPan - panValue);
      SetMixInputWidth(bus, left, panValue);
      SetMixInputWidth(bus, right, panValue);
    }
    return;
  }
  const uint32_t balance = panValue;
  SetMixInputLevel(bus, left, balance <= 64 ? level : BalancedLevel(level, balance));
  SetMixInputLevel(bus, right, balance >= 64 ? level : BalancedLevel(level, balance));
  if (setPan) {
    SetMixInputPan(bus, left, 0);
    SetMixInputPan(bus, right, kMaxPan);
    SetMixInputBalance(bus, left, balance);
    SetMixInputBalance(bus, right, balance);
  }
}

uint32_t SLHost::StripLevel(uint32_t bus, uint32_t strip) {
  const uint32_t first = fStrips.GetEnabledInput(strip);
  if (!fStrips.IsStereoStrip(strip)) return GetMixInputLevel(bus, first);
  return std::max(GetMixInputLevel(bus, first), GetMixInputLevel(bus, first + 1));
}

uint32_t SLHost::StripPanReading(uint32_t bus, uint32_t strip) {
  const uint32_t first = fStrips.GetEnabledInput(strip);
  if (!fStrips.IsStereoStrip(strip)) return GetMixInputPan(bus, first);
  return WidthMode(bus, first) ? GetMixInputWidth(bus, first) : GetMixInputBalance(bus, first);
}

void SLHost::ApplyStripChange(const MixerChange& request) {
  const uint32_t parameter = request.parameter;
  const uint32_t value = Clamp(parameter, request.value);
  std::vector<uint32_t> strips;
  if (fOptions & kOptionAllStrips) {
    for (uint32_t strip = 0; strip < fStripCount; ++strip) strips.push_back(strip);
  } else {
    strips.push_back(request.strip);
  }
  const bool link = (fOptions & kOptionLinkPairs) != 0;
  uint32_t talkbackInput = 0xFFFFFFFFu, listenbackInput = 0xFFFFFFFFu;
  if (parameter == kLevel || parameter == kPan) {
    talkbackInput = GetTalkbackInput();
    listenbackInput = GetListenbackInput();
  }
  for (const uint32_t strip : strips) {
    const uint32_t first = fStrips.GetEnabledInput(strip);
    if (first == InputChannelMap::kNone) continue;
    const bool stereo = fStrips.IsStereoStrip(strip);
    if (parameter == kTrim) {
      SetInputTrim(first, value, stereo || link);
      Queue(kClassStrip, parameter, request.position, strip, value);
      continue;
    }
    std::vector<uint32_t> positions;
    const bool monitorInput = first == talkbackInput || first == listenbackInput ||
                              (stereo && (first + 1 == talkbackInput || first + 1 == listenbackInput));
    if ((fOptions & kOptionAllPositions) || ((parameter == kLevel || parameter == kPan) && monitorInput)) {
      for (uint32_t p = 0; p < fOutputPairs.size(); ++p) positions.push_back(p);
    } else {
      positions.push_back(request.position);
    }
    for (const uint32_t position : positions) {
      const uint32_t bus = fOutputPairs[position];
      switch (parameter) {
        case kSolo:
          SetMixInputSolo(bus, first, value != 0, stereo || link);
          break;
        case kMute:
          SetMixInputMute(bus, first, value != 0, stereo || link);
          break;
        case kLevel:
          if (stereo) {
            const bool width = WidthMode(bus, first);
            SetStereoLevelPan(bus, first, value, width ? GetMixInputWidth(bus, first) : GetMixInputBalance(bus, first),
                              width, false);
          } else {
            SetMixInputLevel(bus, first, value, link);
          }
          break;
        case kPan:
          if (stereo) {
            // With pairs linked, the pan control of a stereo strip sets its width.
            SetStereoLevelPan(bus, first, StripLevel(bus, strip), value, link, true);
          } else {
            SetMixInputPan(bus, first, value, link);
          }
          break;
        default:
          continue;
      }
      Queue(kClassStrip, parameter, position, strip, value);
    }
  }
}

void SLHost::ApplyOutputChange(const MixerChange& request) {
  const uint32_t position = request.position;
  const uint32_t bus = fOutputPairs[position];
  switch (request.parameter) {
    case kPairMute: {
      const uint32_t on = request.value ? 1 : 0;
      SetMixMute(bus, on != 0);
      Queue(kClassOutput, kPairMute, position, 0, on);
      break;
    }
    case kFader: {
      const uint32_t level = std::min(request.value, kMaxLevel);
      SetMixFader(bus, level);
      Queue(kClassOutput, kFader, position, 0, level);
      break;
    }
    case kTalkback:
    case kListenback:
    case kTalkbackLink: {
      const bool toggle = (fOptions & kOptionAllPositions) != 0;
      bool on = request.value != 0;
      if (request.parameter == kTalkback) {
        if (toggle) on = !GetTalkback();
        SetTalkback(on);
      } else if (request.parameter == kListenback) {
        if (toggle) on = !GetListenback();
        SetListenback(on);
      } else {
        if (toggle) on = !GetTalkbackLink();
        SetTalkbackLink(on);
      }
      const uint32_t talkback = GetTalkback(), listenback = GetListenback(), link = GetTalkbackLink();
      for (uint32_t p = 0; p < fOutputPairs.size(); ++p) {
        Queue(kClassOutput, kTalkback, p, 0, talkback);
        Queue(kClassOutput, kListenback, p, 0, listenback);
        Queue(kClassOutput, kTalkbackLink, p, 0, link);
      }
      break;
    }
    case kHostValue:
      fHostValue = request.value;
      break;
    default:
      break;
  }
}

void SLHost::ReadBackAndNotify() {
  std::vector<MixerChange> updates;
  updates.swap(fUpdates);
  std::vector<MixerChange> valid;
  for (MixerChange update : updates) {
    if (update.changeClass == kClassView) {
      valid.push_back(update);
      continue;
    }
    if (update.position >= fOutputPairs.size()) continue;
    const uint32_t bus = fOutputPairs[update.position];
    if (update.changeClass == kClassStrip) {
      if (update.strip >= fStripCount) continue;
      const uint32_t first = fStrips.GetEnabledInput(update.strip);
      switch (update.parameter) {
        case kTrim: update.value = GetInputTrim(first); break;
        case kPan: update.value = StripPanReading(bus, update.strip); break;
        case kSolo: update.value = GetMixInputSolo(bus, first); break;
        case kMute: update.value = GetMixInputMute(bus, first); break;
        case kLevel: update.value = StripLevel(bus, update.strip); break;
        default: break;
      }
    } else if (update.changeClass == kClassOutput) {
      switch (update.parameter) {
        case kPairMute: update.value = GetMixMute(bus); break;
        case kFader: update.value = GetMixFader(bus); break;
        case kTalkback: update.value = GetTalkback(); break;
        case kListenback: update.value = GetListenback(); break;
        case kTalkbackLink: update.value = GetTalkbackLink(); break;
        default: break;
      }
    }
    valid.push_back(update);
  }
  for (MixerObserver* observer : fObservers) observer->MixerUpdated(valid);
}

void SLHost::MakeStereoStrip(uint32_t strip) {
  if (strip >= fStripCount || fStrips.IsStereoStrip(strip)) return;
  const uint32_t even = fStrips.GetEnabledInput(strip) & ~1u;
  const uint32_t odd = even + 1;
  if (HasInputSwitches() && GetInputSwitch(even) != GetInputSwitch(odd)) SetInputSwitch(odd, GetInputSwitch(even));
  if (GetInputTrim(even) != GetInputTrim(odd)) SetInputTrim(odd, GetInputTrim(even));
  for (uint32_t position = 0; position < fOutputPairs.size(); ++position) {
    const uint32_t bus = fOutputPairs[position];
    SetMixInputSolo(bus, odd, GetMixInputSolo(bus, even));
    SetMixInputMute(bus, odd, GetMixInputMute(bus, even));
    const bool width = WidthMode(bus, even);
    SetMixInputBalanceWidthPref(bus, odd, GetMixInputBalanceWidthPref(bus, even));
    const uint32_t level = std::max(GetMixInputLevel(bus, even), GetMixInputLevel(bus, odd));
    SetStereoLevelPan(bus, even, level, width ? GetMixInputWidth(bus, even) : GetMixInputBalance(bus, even), width,
                      true);
    Queue(kClassStrip, kLevel, position, strip, level);
    Queue(kClassStrip, kPan, position, strip, 0);
  }
  fStrips.JoinStripPair(strip);
  fStripCount = fStrips.GetEnabledInputCount();
  OnDriverNotification(5, 0);
  SendPairings();
  CommitMixerChanges();
}

void SLHost::SplitStereoStrip(uint32_t strip) {
  if (!fStrips.IsStereoStrip(strip)) return;
  fStrips.SplitEnabledStrip(strip);
  fStripCount = fStrips.GetEnabledInputCount();
  OnDriverNotification(5, 0);
  SendPairings();
  CommitMixerChanges();
}

void SLHost::SetPairPanMode(uint32_t strip, uint32_t position, uint32_t mode) {
  if (!fStrips.IsStereoStrip(strip) || position >= fOutputPairs.size()) return;
  const uint32_t bus = fOutputPairs[position];
  const uint32_t first = fStrips.GetEnabledInput(strip);
  const uint32_t preference = mode == kWidthPreference ? kWidthPreference : kBalancePreference;
  SetMixInputBalanceWidthPref(bus, first, preference);
  SetMixInputBalanceWidthPref(bus, first + 1, preference);
  CommitMixerChanges();
}

}  // namespace zarn
