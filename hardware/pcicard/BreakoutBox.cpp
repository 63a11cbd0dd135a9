#include "hardware/pcicard/BreakoutBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hardware/firewire/SignalSources.h"

namespace hardware {

namespace {

const std::vector<uint8_t> kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
const std::vector<uint8_t> kPyrrinQuery = {0xF0, 0x00, 0x00, 0x33, 0x23, 0x01, 0xF7};
const std::vector<uint8_t> kTroskQuery = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x00, 0x02, 0x20, 0x01, 0xF7};

bool StartsWith(const std::vector<uint8_t>& m, const std::vector<uint8_t>& prefix) {
  return m.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), m.begin());
}

}  // namespace

BreakoutBox::BreakoutBox(Model model, uint8_t firmware, uint8_t hardware)
    : fModel(model), fFirmware(firmware), fHardware(hardware) {}

bool BreakoutBox::ModelOfName(const std::string& name, Model* model) {
  static const struct {
    const char* name;
    Model model;
  } kNames[] = {{"Pyrrin", Model::kPyrrin},
                {"Morvath", Model::kMorvath},
                {"Trosk", Model::kTrosk},
                {"Troskmk3", Model::kTroskmk3},
                {"Halvek", Model::kHalvek}};
  for (const auto& n : kNames)
    if (name == n.name) {
      *model = n.model;
      return true;
    }
  return false;
}

uint16_t BreakoutBox::Family() const { return fModel == Model::kUnknown ? 7 : fModel == Model::kNano ? 2 : 1; }

uint16_t BreakoutBox::ModelType() const {
  switch (fModel) {
    case Model::kPyrrin: return 3;
    case Model::kMorvath: return 6;
    case Model::kTrosk: return 2;
    case Model::kTroskmk3: return 4;
    case Model::kHalvek: return 5;
    case Model::kNano: return static_cast<uint16_t>(fDescriptor.identity[0] | fDescriptor.identity[1] << 7);
    case Model::kUnknown: break;
  }
  return 9;
}

bool BreakoutBox::IsTroskFamily() const {
  return fModel == Model::kTrosk || fModel == Model::kTroskmk3 || fModel == Model::kHalvek || fModel == Model::kNano;
}

void BreakoutBox::PowerUp(uint32_t link) {
  fIncoming.clear();
  fOutgoing.clear();
  if (fAnswer == Answer::kMute) return;
  Queue({0xF0, 0x00, 0x00, 0x33, 0x20, static_cast<uint8_t>(link & 0x7F), 0x02, 0x03, 0x52, 0xF7});
}

void BreakoutBox::Receive(uint8_t byte) {
  if (byte == 0xF0) {
    fIncoming.assign(1, byte);
    return;
  }
  if (fIncoming.empty()) return;
  fIncoming.push_back(byte);
  if (byte == 0xF7) {
    Handle(fIncoming);
    fIncoming.clear();
  } else if (fIncoming.size() > 4096) {
    fIncoming.clear();
  }
}

bool BreakoutBox::Transmit(uint8_t* byte) {
  if (fOutgoing.empty()) return false;
  *byte = fOutgoing.front();
  fOutgoing.pop_front();
  return true;
}

void BreakoutBox::Queue(const std::vector<uint8_t>& message) { fOutgoing.insert(fOutgoing.end(), message.begin(), message.end()); }

void BreakoutBox::SendRaw(const std::vector<uint8_t>& bytes) { Queue(bytes); }

size_t BreakoutBox::CountReceived(const std::vector<uint8_t>& prefix) const {
  return static_cast<size_t>(
      std::count_if(fReceived.begin(), fReceived.end(), [&](const std::vector<uint8_t>& m) { return StartsWith(m, prefix); }));
}

void BreakoutBox::Handle(const std::vector<uint8_t>& m) {
  fReceived.push_back(m);
  if (fAnswer == Answer::kMute) return;
  if (m == kIdentityRequest) {
    const uint16_t family = Family(), type = ModelType();
    const bool nano = fModel == Model::kNano;
    Queue({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33, static_cast<uint8_t>(family & 0x7F),
           static_cast<uint8_t>(family >> 7), nano ? fDescriptor.identity[0] : static_cast<uint8_t>(type & 0x7F),
           nano ? fDescriptor.identity[1] : static_cast<uint8_t>(type >> 7), fFirmware, fHardware, 0x00, 0x00, 0xF7});
    return;
  }
  if (fModel == Model::kUnknown) return;
  if (fModel == Model::kNano && (m.size() == 10 || m.size() == 11) &&
      StartsWith(m, {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20})) {
    AnswerDescriptor(m);
    return;
  }
  const bool pyrrin = fModel == Model::kPyrrin || fModel == Model::kMorvath;
  if (pyrrin && m.size() == 16 && StartsWith(m, {0xF0, 0x00, 0x00, 0x33, 0x22, 0x01})) {
    fState = m;
    // AES mode with the double link: the Morvath at four times the base
    // rate, two samples of a channel in each frame of its link.
    const bool doubleLink = fModel == Model::kMorvath && (m[7] & 0x10) != 0 && (m[9] & 0x20) != 0;
    if (doubleLink != fDoubleLink) {
      fDoubleLink = doubleLink;
      RestartConverters();
    }
    return;
  }
  if (!pyrrin && IsTroskFamily() && m.size() >= 12 && StartsWith(m, {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01})) {
    fState = m;
    return;
  }
  const bool query = pyrrin ? m == kPyrrinQuery : m == kTroskQuery;
  if (!query || fAnswer == Answer::kSilent || fState.empty()) return;
  std::vector<uint8_t> answer = fState;
  if (pyrrin) answer[9] &= static_cast<uint8_t>(~0x10);
  if (fAnswer == Answer::kWrong) answer[10] ^= 0x01;
  Queue(answer);
}

void BreakoutBox::AnswerDescriptor(const std::vector<uint8_t>& request) {
  const Descriptor& d = fDescriptor;
  std::vector<uint8_t> data;
  auto text = [&](const std::string& t) {
    for (char c : t) data.push_back(static_cast<uint8_t>(c) & 0x7F);
  };
  const uint8_t step = request[8];
  if (request.size() == 11) {
    const uint8_t i = request[9];
    if (step == 7 && i < d.bankNames.size()) text(d.bankNames[i]);
    else if (step == 8 && i < d.clockNames.size()) text(d.clockNames[i]);
    else return;
  } else {
    switch (step) {
      case 2:
        data = {static_cast<uint8_t>(d.bankKinds.size()), static_cast<uint8_t>(d.clockKinds.size())};
        text(d.name);
        break;
      case 3: data = d.bankKinds; break;
      case 4:
      case 9: data = d.channelCounts; break;
      case 5: data = d.clockKinds; break;
      case 6: data.assign(d.bitmaps, d.bitmaps + 8); break;
      default: return;
    }
  }
  if (auto o = fOverrides.find(step); o != fOverrides.end() && request.size() == 10) data = o->second;
  uint8_t sum = 0;
  for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
  sum &= 0x7F;
  if (fCorruptStep == step && request.size() == 10) {
    sum ^= 0x01;
    fCorruptStep = -1;
  }
  Queue({0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, sum});
  for (uint8_t b : data) fOutgoing.push_back(b);
  fOutgoing.push_back(0xF7);
}

void BreakoutBox::SetInputSine(uint32_t channel, double hz, double dbfs) {
  fSines[channel] = Sine{hz, std::pow(10.0, dbfs / 20.0)};
}

void BreakoutBox::SetInputSilent(uint32_t channel) { fSines.erase(channel); }

void BreakoutBox::SetLoopback(uint32_t output, uint32_t input) {
  if (output < kChannels && input < kChannels) fLoopback[input] = output;
}

void BreakoutBox::LoopOutputsToInputs() {
  for (uint32_t c = 0; c < kChannels; ++c) fLoopback[c] = c;
}

int32_t BreakoutBox::InputSample(uint32_t channel, uint64_t frame, double rate) const {
  if (auto l = fLoopback.find(channel); l != fLoopback.end()) {
    const auto& played = fCaptured[l->second];
    return frame >= fCaptureStart && frame - fCaptureStart < played.size() ? played[frame - fCaptureStart] : 0;
  }
  auto s = fSines.find(channel);
  if (s == fSines.end() || rate <= 0) return 0;
  const double t = static_cast<double>(frame) / rate;
  return static_cast<int32_t>(std::lround(8388607.0 * s->second.amplitude * std::sin(2 * M_PI * s->second.hz * t)));
}

void BreakoutBox::ConvertInputs(uint64_t frame, double rate, int32_t* samples) const {
  (void)rate;
  // The rows hold the link's 24 slots of a frame, on a double link two
  // samples of each of channels 0 to 11.
  // Before the sockets carried anything the converters deliver silence.
  const Row& row = fSockets[(frame - kInputDelay) % kLine];
  const bool known = frame >= kInputDelay && row.frame == frame - kInputDelay;
  for (uint32_t c = 0; c < kChannels; ++c) samples[c] = known ? row.samples[c] : 0;
}

void BreakoutBox::PlayOutputs(uint64_t frame, double rate, const int32_t* samples) {
  fCaptureSaved = false;
  Row& sent = fSent[frame % kLine];
  sent.frame = frame;
  std::copy(samples, samples + kChannels, sent.samples);
  const Row& due = fSent[(frame - kOutputDelay) % kLine];
  const bool known = frame >= kOutputDelay && due.frame == frame - kOutputDelay;
  // The converters' samples of this frame: one, or two on a double link.
  const uint32_t per = fDoubleLink ? 2 : 1;
  const uint64_t first = frame * per;
  // A capture holds consecutive samples: a gap (the card stopped or moved
  // its counter) starts it afresh.
  if (fCaptured[0].empty() || fCaptureStart + fCaptured[0].size() != first) {
    for (auto& c : fCaptured) c.clear();
    fCaptureStart = first;
  }
  if (fCaptured[0].size() >= kCaptureFrames) {
    const size_t drop = kCaptureFrames / 2;
    for (auto& c : fCaptured) c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(drop));
    fCaptureStart += drop;
  }
  if (fDoubleLink) {
    for (uint32_t c = 0; c < kChannels / 2; ++c) {
      fCaptured[c].push_back(known ? due.samples[c] : 0);
      fCaptured[c].push_back(known ? due.samples[c + kChannels / 2] : 0);
    }
    for (uint32_t c = kChannels / 2; c < kChannels; ++c) fCaptured[c].insert(fCaptured[c].end(), 2, 0);
  } else {
    for (uint32_t c = 0; c < kChannels; ++c) fCaptured[c].push_back(known ? due.samples[c] : 0);
  }
  // The sockets of the same frame: a cable carries what its output plays
  // now.
  Row& sockets = fSockets[frame % kLine];
  sockets.frame = frame;
  if (fDoubleLink) {
    for (uint32_t c = 0; c < kChannels / 2; ++c) {
      sockets.samples[c] = InputSample(c, first, 2 * rate);
      sockets.samples[c + kChannels / 2] = InputSample(c, first + 1, 2 * rate);
    }
  } else {
    for (uint32_t c = 0; c < kChannels; ++c) sockets.samples[c] = InputSample(c, frame, rate);
  }
}

void BreakoutBox::SetStreamRate(uint32_t hz) {
  if (hz == fStreamRate) return;
  fStreamRate = hz;
  RestartConverters();
}

void BreakoutBox::RestartConverters() {
  for (auto& c : fCaptured) c.clear();
  for (Row& r : fSent) r.frame = UINT64_MAX;
  for (Row& r : fSockets) r.frame = UINT64_MAX;
}

const std::vector<int32_t>& BreakoutBox::Captured(uint32_t channel) const {
  static const std::vector<int32_t> kNone;
  return channel < kChannels ? fCaptured[channel] : kNone;
}

bool BreakoutBox::WriteCaptureWav(const std::string& path, std::string* error) const {
  if (fCaptured[0].empty()) {
    if (error) *error = "the box has played nothing";
    return false;
  }
  if (!WriteWav24(path, StreamRate(), fCaptured, error)) return false;
  if (path == fCaptureFile) fCaptureSaved = true;
  return true;
}

void BreakoutBox::SaveCapture() const {
  if (fCaptureFile.empty()) return;
  std::string error;
  if (!WriteCaptureWav(fCaptureFile, &error))
    std::fprintf(stderr, "breakout box: no capture in %s: %s\n", fCaptureFile.c_str(), error.c_str());
}

BreakoutBox::~BreakoutBox() {
  if (!fCaptureSaved) SaveCapture();
}

}  // namespace hardware
