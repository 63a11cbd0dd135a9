#include "hardware/firewire/UnitStreams.h"

#include "hardware/firewire/SignalSources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace hardware {

namespace {

constexpr int64_t kWrapTicks = 8000 * UnitStreams::kTicksPerCycle;

void PutBe32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

uint32_t GetBe32(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The cycle-time word of a time counted in offset ticks from cycle 0.
uint32_t TimestampOf(int64_t ticks) {
  const int64_t cycle = (ticks / UnitStreams::kTicksPerCycle) % 8000;
  const int64_t offset = ticks % UnitStreams::kTicksPerCycle;
  return static_cast<uint32_t>((cycle << 12) | offset);
}

}  // namespace

uint32_t UnitStreams::QuadletsPerFrame(uint32_t slots) { return 3 * (slots / 4) + (slots % 4 <= 1 ? 1 : 3); }

UnitStreams::UnitStreams(uint8_t node, const StreamLayout& layout, uint32_t rate, uint32_t framesPerPacket,
                         double driftPpm)
    : fNode(node & 0x3F),
      fLayout(layout),
      fRate(rate),
      fN(framesPerPacket),
      fClockHz(rate * (1.0 + driftPpm / 1e6)),
      fSources(layout.inputs),
      fCapture(layout.outputs) {}

bool UnitStreams::ParseSource(const std::string& w, uint32_t outputs, uint32_t rate, Source* source,
                              std::string* why) {
  Source s;
  char* end = nullptr;
  bool understood = true;
  if (w == "silence" || w.empty()) {
    s.kind = Source::kSilence;
  } else if (w == "counter") {
    s.kind = Source::kCounter;
  } else if (w.rfind("sine:", 0) == 0) {
    s.kind = Source::kSine;
    s.frequency = std::strtod(w.c_str() + 5, &end);
    s.level = 0.5;
    const bool level = !(end && *end == ':') || ParseSourceLevel(end + 1, &end, &s.level);
    s.swell = (end && *end == ':') ? std::strtod(end + 1, &end) : 0;
    if (!(s.frequency > 0) || !std::isfinite(s.frequency) || !level || !(s.swell >= 0 && s.swell < s.frequency) ||
        (end && *end != '\0')) {
      *why = "bad sine source \"" + w + "\" (sine:<Hz>[:<level>[:<swell Hz>]])";
      understood = false;
    }
  } else if (w.rfind("loopback:", 0) == 0) {
    s.kind = Source::kLoopback;
    const char* digits = w.c_str() + 9;
    s.output = static_cast<uint32_t>(std::strtoul(digits, &end, 10));
    const bool outputRead = end != digits;
    s.delay = (end && *end == ':') ? static_cast<uint32_t>(std::strtoul(end + 1, &end, 10)) : 0;
    if (!outputRead || (end && *end != '\0')) {
      *why = "bad loopback source \"" + w + "\" (loopback:<output>[:<frames>])";
      understood = false;
    } else if (s.output >= outputs) {
      *why = "loopback source \"" + w + "\" names an output the unit does not have";
      understood = false;
    }
  } else if (w.rfind("wav:", 0) == 0) {
    std::string path = w.substr(4);
    uint32_t channel = 0;
    const size_t colon = path.rfind(':');
    if (colon != std::string::npos && colon + 1 < path.size() &&
        path.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
      channel = static_cast<uint32_t>(std::strtoul(path.c_str() + colon + 1, nullptr, 10));
      path.resize(colon);
    }
    s.wav = WavSignal::Load(path, channel, why);
    if (s.wav) s.kind = Source::kWav;
    else understood = false;
  } else if (w.rfind("ltc:", 0) == 0) {
    const unsigned long fps = std::strtoul(w.c_str() + 4, &end, 10);
    double level = 0.5;
    const bool levelRead = !(end && *end == ':') || ParseSourceLevel(end + 1, &end, &level);
    if ((fps == 24 || fps == 25 || fps == 30) && levelRead && !(end && *end != '\0')) {
      s.kind = Source::kLtc;
      s.ltc = std::make_shared<LtcSignal>(rate, static_cast<uint32_t>(fps), level);
    } else {
      *why = "bad timecode source \"" + w + "\"";
      understood = false;
    }
  } else {
    *why = "unknown source \"" + w + "\"";
    understood = false;
  }
  *source = understood ? s : Source();
  return understood;
}

bool UnitStreams::IsSourceWord(const std::string& word, std::string* why) {
  Source source;
  return ParseSource(word, UINT32_MAX, 48000, &source, why);
}

bool UnitStreams::SetSources(const std::vector<std::string>& words) {
  bool understood = true;
  fSourceError.clear();
  for (uint32_t i = 0; i < fSources.size(); ++i) {
    const std::string w = i < words.size() ? words[i] : "silence";
    std::string why;
    if (!ParseSource(w, fLayout.outputs, fRate, &fSources[i], &why)) {
      // The message of the word that failed; a sine or loopback word that
      // failed left none before.
      if (w.rfind("sine:", 0) != 0 && w.rfind("loopback:", 0) != 0) fSourceError = why;
      understood = false;
    }
  }
  return understood;
}

bool UnitStreams::SetTimecode(const std::string& word) {
  fTimecode.reset();
  if (word.empty()) return true;
  for (uint32_t fps : {24u, 25u, 30u})
    if (word == "ltc:" + std::to_string(fps)) {
      fTimecode = std::make_shared<LtcSignal>(fRate, fps, 0.5);
      return true;
    }
  return false;
}

void UnitStreams::Start(int64_t cycle) {
  fRunning = true;
  fStartTicks = cycle * kTicksPerCycle;
  const bool follow = fClock.Following();
  fClock = SampleClock(fStartTicks, fClockHz);
  fClock.Follow(follow, 0);
  fSent = 0;
  fCounter = 0;
  for (auto& c : fCapture) c.clear();
  fLate = fMissing = 0;
  fHeardPackets.clear();
  fHeardMidi.clear();
  fHeardPacket = false;
  fCounterErrors = 0;
  fHeardAny = false;
  fMidiInNext = fStartTicks + kMidiByteTicks;
}

void UnitStreams::SetJitterUs(double us) {
  const double limit = kTicksPerSecond / fClockHz / 4;
  fJitterTicks = std::min(std::fabs(us) * kTicksPerSecond / 1e6, limit);
}

double UnitStreams::SampleTime(uint64_t frame) const {
  double t = fClock.TimeOf(frame);
  if (fJitterTicks > 0) {
    // A fixed pseudo-random offset per frame in [-1, 1).
    uint64_t h = (frame + 1) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    t += fJitterTicks * (static_cast<double>(h & 0xFFFFFF) / 8388608.0 - 1.0);
  }
  return t;
}

int32_t UnitStreams::SampleOf(uint32_t input, uint64_t frame) const {
  const Source& s = fSources[input];
  switch (s.kind) {
    case Source::kCounter:
      return static_cast<int32_t>(frame & 0xFFFFFF);
    case Source::kSine: {
      const double t = static_cast<double>(frame) / fRate;
      double level = s.level;
      if (s.swell > 0) level *= 0.5625 + 0.4375 * std::cos(2.0 * M_PI * s.swell * t);
      const double v = level * std::sin(2.0 * M_PI * s.frequency * t);
      return static_cast<int32_t>(std::lround(v * 8388607.0));
    }
    case Source::kWav:
      return s.wav ? s.wav->Sample(frame) : 0;
    case Source::kLtc:
      // The timecode comes from a machine of its own, timed by the unit's
      // oscillator, whatever the sample clock follows.
      if (s.ltc && fClock.Retimed()) return s.ltc->SampleAt(fClock.OscillatorPosition(fClock.TimeOf(frame)) + 0.5);
      return s.ltc ? s.ltc->Sample(frame) : 0;
    case Source::kLoopback: {
      const auto& c = fCapture[s.output];
      return frame >= s.delay && frame - s.delay < c.size() ? c[frame - s.delay] : 0;
    }
    default:
      return 0;
  }
}

std::vector<uint8_t> UnitStreams::PacketAt(int64_t cycle) {
  const uint32_t q = QuadletsPerFrame(fLayout.sendSlots);
  std::vector<uint8_t> packet(8);
  if (!fRunning) return {};
  // Frames of cycles nobody asked for went out unheard.
  const double now = static_cast<double>(cycle * kTicksPerCycle);
  while (SampleTime(fSent + 2 * fN - 1) <= now) {
    fSent += fN;
    fCounter = static_cast<uint8_t>(fCounter + fN);
  }
  const bool due = SampleTime(fSent + fN - 1) <= now;
  if (due) {
    packet.resize(8 + fN * q * 4, 0);
    for (uint32_t f = 0; f < fN; ++f) {
      const uint64_t k = fSent + f;
      uint8_t* frame = packet.data() + 8 + f * q * 4;
      const int64_t sampled = static_cast<int64_t>(std::floor(SampleTime(k)));
      PutBe32(frame, TimestampOf(sampled + kTransferDelayCycles * kTicksPerCycle));
      uint8_t* payload = frame + 4;
      for (uint32_t ch = 0; ch < fLayout.inputs; ++ch) {
        const uint32_t at = fLayout.sendSampleOffset + 3 * ch;
        if (at + 3 > (q - 1) * 4) break;
        const uint32_t v = static_cast<uint32_t>(SampleOf(ch, k)) & 0xFFFFFF;
        payload[at] = static_cast<uint8_t>(v >> 16);
        payload[at + 1] = static_cast<uint8_t>(v >> 8);
        payload[at + 2] = static_cast<uint8_t>(v);
      }
      // (The inverted bit is read from every frame at 8 frames a packet only.)
      if (fLayout.positionBit == StreamLayout::PositionBit::kLastByte ||
          (fLayout.positionBit == StreamLayout::PositionBit::kPayload0Inverted && fN == 8))
        WritePositionBit(k, frame, q);
      if (fTimecode && fLayout.edgeWord == StreamLayout::EdgeWord::kPayload4 && fLayout.sendSampleOffset >= 6 &&
          (q - 1) * 4 >= 6)
        WriteEdgeWord(k, sampled, payload);
      if (!fMidiIn.empty() && sampled >= fMidiInNext && fLayout.listenMidiFlag < (q - 1) * 4 &&
          fLayout.listenMidiData < (q - 1) * 4) {
        payload[fLayout.listenMidiFlag] |= 1;
        payload[fLayout.listenMidiData] = fMidiIn.front();
        fMidiIn.pop_front();
        fMidiInNext = std::max(fMidiInNext, sampled) + kMidiByteTicks;
      }
      if (fHooks.talked) {
        int32_t inputs[64];
        const uint32_t count = std::min<uint32_t>(fLayout.inputs, 64);
        for (uint32_t ch = 0; ch < count; ++ch) inputs[ch] = SampleOf(ch, k);
        fHooks.talked(k, inputs, count, payload, (q - 1) * 4);
      }
    }
    fSent += fN;
    fCounter = static_cast<uint8_t>(fCounter + fN);
  }
  PutBe32(packet.data(), (uint32_t{fNode} << 24) | (q << 16) | (0x04u << 8) | fCounter);
  PutBe32(packet.data() + 4, 0x8222FFFFu);
  return packet;
}

void UnitStreams::QueueMidiIn(const std::vector<uint8_t>& bytes) {
  // A line that stood idle delivers its first byte one byte time from now
  // at the earliest; the next frame asked for decides when that is.
  if (fMidiIn.empty() && fRunning) {
    const int64_t now = static_cast<int64_t>(std::floor(SampleTime(fSent)));
    fMidiInNext = std::max(fMidiInNext, now + kMidiByteTicks);
  }
  fMidiIn.insert(fMidiIn.end(), bytes.begin(), bytes.end());
}

void UnitStreams::WritePositionBit(uint64_t k, uint8_t* frame, uint32_t q) const {
  const uint64_t at = k % 66;
  uint32_t bit = 0;
  if (at == 33) {
    bit = 1;  // the start bit after 33 zeros
  } else if (at > 33) {
    const uint64_t last = k - at + 65;  // the frame of the position's last bit
    const uint32_t value = static_cast<uint32_t>(last + 1 + 5760063u);
    bit = value >> (31 - (at - 34)) & 1;
  }
  if (fLayout.positionBit == StreamLayout::PositionBit::kLastByte) {
    uint8_t& b = frame[q * 4 - 1];
    b = static_cast<uint8_t>((b & ~1u) | bit);
  } else {
    uint8_t& b = frame[4];
    b = static_cast<uint8_t>(bit ? b & ~2u : b | 2u);
  }
}

void UnitStreams::WriteEdgeWord(uint64_t k, int64_t stamp, uint8_t* payload) const {
  double fraction = 0;
  if (!fTimecode->TransitionIn(k, &fraction)) return;
  // The change's bus time, counted from the frame's own stamp.
  const double at = static_cast<double>(fStartTicks) + (static_cast<double>(k) + fraction) * kTicksPerSecond / fClockHz;
  const double halfTicks = std::round(2 * (at - static_cast<double>(stamp)));
  const uint32_t place = static_cast<uint32_t>(std::clamp(halfTicks, 0.0, 4095.0));
  const uint32_t word = (uint32_t{payload[4]} | uint32_t{payload[5]} << 8) & ~0x8FFFu;
  const uint32_t edge = word | 0x8000u | place;
  payload[4] = static_cast<uint8_t>(edge);
  payload[5] = static_cast<uint8_t>(edge >> 8);
}

void UnitStreams::Hear(int64_t cycle, const uint8_t* bytes, uint32_t length) {
  if (!fRunning || !bytes || length < 8) return;
  const uint32_t q = GetBe32(bytes) >> 16 & 0xFF;
  if (q == 0) return;
  const uint32_t frameBytes = q * 4;
  const int64_t cycleTicks = cycle * kTicksPerCycle;
  const double period = fClock.PeriodTicks();
  const uint32_t frames = (length - 8) / frameBytes;
  const uint8_t counter = bytes[3];
  if (fHeardPacket && counter != static_cast<uint8_t>(fHeardCounter + frames)) ++fCounterErrors;
  fHeardPacket = true;
  fHeardCounter = counter;
  if (fHeardPackets.size() < kMaxHeardLog)
    fHeardPackets.push_back({cycle, counter, frames, frames ? GetBe32(bytes + 8) : 0});
  for (uint32_t at = 8; at + frameBytes <= length; at += frameBytes) {
    const uint8_t* frame = bytes + at;
    const uint32_t word = GetBe32(frame);
    const int64_t inWrap = static_cast<int64_t>((word >> 12) & 0x1FFF) * kTicksPerCycle + (word & 0xFFF);
    // The absolute time nearest the cycle the frame came in.
    int64_t ticks = cycleTicks - cycleTicks % kWrapTicks + inWrap;
    if (ticks - cycleTicks > kWrapTicks / 2) ticks -= kWrapTicks;
    if (cycleTicks - ticks > kWrapTicks / 2) ticks += kWrapTicks;
    if (ticks < cycleTicks) ++fLate;
    fClock.Heard(static_cast<double>(ticks), fSent);
    if (fHeardAny) {
      const double gap = static_cast<double>(ticks - fLastHeardTicks) / period;
      if (gap > 1.5) fMissing += static_cast<uint64_t>(std::lround(gap)) - 1;
    }
    fHeardAny = true;
    fLastHeardTicks = ticks;
    const uint8_t* payload = frame + 4;
    if (fLayout.listenMidiFlag + 4 < frameBytes && fLayout.listenMidiData + 4 < frameBytes &&
        (payload[fLayout.listenMidiFlag] & 1) && fHeardMidi.size() < kMaxHeardLog)
      fHeardMidi.push_back({cycle, ticks, payload[fLayout.listenMidiData]});
    int32_t outputs[64] = {};
    const uint32_t outputCount = std::min<uint32_t>(static_cast<uint32_t>(fCapture.size()), 64);
    uint32_t heard = 0;
    for (uint32_t ch = 0; ch < outputCount; ++ch) {
      const uint32_t off = fLayout.listenSampleOffset + 3 * ch;
      if (off + 3 > frameBytes - 4) break;
      uint32_t v = (uint32_t{payload[off]} << 16) | (uint32_t{payload[off + 1]} << 8) | payload[off + 2];
      if (v & 0x800000) v |= 0xFF000000u;
      outputs[ch] = static_cast<int32_t>(v);
      heard = ch + 1;
    }
    if (fHooks.heard) {
      // The frame the unit presents at this time, and its inputs then.
      const double at = fClock.FrameAt(static_cast<double>(ticks));
      const uint64_t k = at > 0 ? static_cast<uint64_t>(std::llround(at)) : 0;
      int32_t inputs[64];
      const uint32_t count = std::min<uint32_t>(fLayout.inputs, 64);
      for (uint32_t ch = 0; ch < count; ++ch) inputs[ch] = SampleOf(ch, k);
      fHooks.heard(k, inputs, count, outputs, heard);
    }
    for (uint32_t ch = 0; ch < heard; ++ch) fCapture[ch].push_back(outputs[ch]);
  }
}

void UnitStreams::Present(int64_t heardCycle, int64_t ticks, const int32_t* outputs, uint32_t count) {
  if (!fRunning) return;
  const double period = kTicksPerSecond / fClockHz;
  if (ticks < heardCycle * kTicksPerCycle) ++fLate;
  if (fHeardAny) {
    const double gap = static_cast<double>(ticks - fLastHeardTicks) / period;
    if (gap > 1.5) fMissing += static_cast<uint64_t>(std::lround(gap)) - 1;
  }
  fHeardAny = true;
  fLastHeardTicks = ticks;
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(fCapture.size()));
  for (uint32_t ch = 0; ch < n; ++ch) fCapture[ch].push_back(outputs[ch]);
}

bool UnitStreams::WriteCaptureWav(const std::string& path, std::string* error) const {
  if (fCapture.empty()) {
    if (error) *error = "the unit has no outputs to capture";
    return false;
  }
  return WriteWav24(path, fRate, fCapture, error);
}

}  // namespace hardware
