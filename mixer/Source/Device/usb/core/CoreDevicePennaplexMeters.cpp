// The USB core device's meters. The first model reads one group of meters
// per tick by a schedule that skips groups nobody watches; the second has a
// meter thread that reads every meter over its own connection and hands the
// UI thread double-buffered blocks. Post-fader send meters and output
// levels are derived on the host from the send and fader Values.
#include <exception>

#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

namespace {

constexpr uint32_t kSchedule[15] = {0, 1, 2, 6, 3, 0, 1, 2, 6, 4, 0, 1, 2, 6, 5};

struct Gains2 {
  float left, right;
};
struct Gains4 {
  float leftDirect, rightDirect, crossL, crossR;
};

Gains2 MonoSendMeterGains(bool solo, bool anySolo, float send, float pan) {
  if ((anySolo && !solo) || send == 0) return {0, 0};
  const float x = pan * 0.5f + 0.5f;
  return {(1 - x * x) * send, (2 * x - x * x) * send};
}

Gains4 StereoSendMeterGains(bool solo, bool anySolo, float send, bool balanceMode, float balance, float width) {
  if ((anySolo && !solo) || send == 0) return {0, 0, 0, 0};
  if (balanceMode) {
    const float b = balance;
    if (b >= 0) return {(1 - b * b) * send, send, 0, 0};
    return {send, (1 - b * b) * send, 0, 0};
  }
  const float x = width * 0.5f + 0.5f;
  const float direct = (2 * x - x * x) * send;
  const float cross = (1 - x * x) * send;
  return {direct, direct, cross, cross};
}

float At(const std::vector<float>& list, size_t n) { return n < list.size() ? list[n] : 0.0f; }

}  // namespace

void CoreDevicePennaplex::PollMeters() {
  switch (fDeviceInfo.fDeviceType) {
    case 17: PollMetersPX1(); break;
    case 23: PollMetersPX2(); break;
    default: break;
  }
}

void CoreDevicePennaplex::SetMeter(Value* value, float v) {
  if (!value) return;
  value->SetFromHardwareAndNotify(v);
}

void CoreDevicePennaplex::SetInputMeter(uint32_t input, uint32_t section, uint32_t parameter, float v) {
  SetMeter(fDevice->GetInputValue(input, section, parameter), v);
}

void CoreDevicePennaplex::SetOutputMeter(uint32_t output, uint32_t section, uint32_t parameter, float v) {
  SetMeter(fDevice->GetOutputValue(output, section, parameter), v);
}

void CoreDevicePennaplex::SetBusMeter(uint32_t bus, uint32_t parameter, float v) {
  SetMeter(fDevice->GetBusValue(bus, kMix, parameter), v);
}

uint32_t CoreDevicePennaplex::PhaseListenerCount(uint32_t phase) {
  uint32_t count = 0;
  auto watched = [&count](Value* value) {
    if (value && value->HasActiveListener()) ++count;
  };
  const uint32_t buses = fDevice->MixCount();
  switch (phase) {
    case 0:
    case 3:
      for (uint32_t i = 0; i < 6; ++i) {
        watched(fDevice->GetInputValue(i, kInput, phase == 0 ? kInputLevelPre : kInputLevelPreRms));
        watched(fDevice->GetInputValue(i, kInput, phase == 0 ? kInputLevelPost : kInputLevelPostRms));
        for (uint32_t b = 0; b < buses; ++b)
          watched(fDevice->GetBusInputValue(b, i, phase == 0 ? kPostFaderLevelMeter : kPostFaderLevelMeterRms));
      }
      if (phase == 0)
        for (uint32_t i = 0; i < 4; ++i) {
          watched(fDevice->GetInputValue(i, kComp, kCompInputLevel));
          watched(fDevice->GetInputValue(i, kComp, kCompOutputLevel));
        }
      break;
    case 1:
    case 4:
      for (uint32_t b = 0; b < 5; ++b) {
        watched(fDevice->GetBusValue(b, kMix, phase == 1 ? kBusLevelMeterL : kBusLevelMeterLRms));
        watched(fDevice->GetBusValue(b, kMix, phase == 1 ? kBusLevelMeterR : kBusLevelMeterRRms));
      }
      break;
    case 2:
      for (uint32_t o = 0; o < 6; ++o) {
        watched(fDevice->GetOutputValue(o, kComp, kCompInputLevel));
        watched(fDevice->GetOutputValue(o, kComp, kCompOutputLevel));
        watched(fDevice->GetOutputValue(o, kOutput, kOutputLevel));
      }
      break;
    case 5:
      for (uint32_t o = 0; o < 6; ++o) watched(fDevice->GetOutputValue(o, kOutput, kOutputLevelRms));
      break;
    case 6:
      for (uint32_t i = 0; i < 4; ++i) watched(fDevice->GetInputValue(i, kComp, kCompGainReduction));
      for (uint32_t o = 0; o < 6; o += 2) watched(fDevice->GetOutputValue(o, kComp, kCompGainReduction));
      break;
    default: break;
  }
  return count;
}

uint32_t CoreDevicePennaplex::NextMeterPhase() {
  const uint32_t start = fMeterCursor;
  uint32_t phase = kSchedule[fMeterCursor];
  while (PhaseListenerCount(phase) == 0) {
    fMeterCursor = (fMeterCursor + 1) % 15;
    phase = kSchedule[fMeterCursor];
    if (fMeterCursor == start) break;
  }
  fMeterCursor = (fMeterCursor + 1) % 15;
  fMeterPhase = phase;
  return phase;
}

void CoreDevicePennaplex::PollMetersPX1() {
  if (!fModel) return;
  const uint32_t phase = NextMeterPhase();
  std::vector<float> p;
  PennaplexServiceClient* client = fAudioClient.get();
  switch (phase) {
    case 0: fModel->ReadPackedMeters(0, 1, p, client); break;
    case 1: fModel->ReadPackedMeters(14, 1, p, client); break;
    case 2: fModel->ReadPackedMeters(24, 1, p, client); break;
    case 3: fModel->ReadPackedMeters(0, 0, p, client); break;
    case 4: fModel->ReadPackedMeters(14, 0, p, client); break;
    case 5: fModel->ReadPackedMeters(30, 0, p, client); break;
    default: {
      std::vector<Pennaplex::MeterRequest> requests;
      for (int32_t n = 0; n < 8; ++n) requests.push_back({n, -1});
      fModel->ReadMeters(requests, p, client);
      break;
    }
  }
  if (p.empty()) return;
  const uint32_t buses = fDevice->MixCount();
  auto sends = [&](bool rms) {
    for (uint32_t b = 0; b < buses; ++b) {
      const bool anySolo = AnySoloOnBus(b);
      PostFaderMeters(b, 0, 1, At(p, 10), At(p, 11), anySolo, rms);
      PostFaderMeters(b, 2, 3, At(p, 12), At(p, 13), anySolo, rms);
      PostFaderMeters(b, 4, 5, At(p, 0), At(p, 1), anySolo, rms);
    }
  };
  switch (phase) {
    case 0:
      for (uint32_t i = 0; i < 4; ++i) {
        SetInputMeter(i, kInput, kInputLevelPre, At(p, 2 + i));
        SetInputMeter(i, kComp, kCompInputLevel, At(p, 6 + i));
        SetInputMeter(i, kComp, kCompOutputLevel, At(p, 10 + i));
        SetInputMeter(i, kInput, kInputLevelPost, At(p, 10 + i));
      }
      for (uint32_t i = 4; i < 6; ++i) {
        SetInputMeter(i, kInput, kInputLevelPre, At(p, i - 4));
        SetInputMeter(i, kInput, kInputLevelPost, At(p, i - 4));
      }
      sends(false);
      break;
    case 3:
      for (uint32_t i = 0; i < 4; ++i) {
        SetInputMeter(i, kInput, kInputLevelPreRms, At(p, 2 + i));
        SetInputMeter(i, kInput, kInputLevelPostRms, At(p, 6 + i));
      }
      for (uint32_t i = 4; i < 6; ++i) {
        SetInputMeter(i, kInput, kInputLevelPreRms, At(p, i - 4));
        SetInputMeter(i, kInput, kInputLevelPostRms, At(p, i - 4));
      }
      sends(true);
      break;
    case 1:
    case 4:
      for (uint32_t k = 0; k < 5; ++k) {
        SetBusMeter(k, phase == 1 ? kBusLevelMeterL : kBusLevelMeterLRms, At(p, 2 * k));
        SetBusMeter(k, phase == 1 ? kBusLevelMeterR : kBusLevelMeterRRms, At(p, 2 * k + 1));
      }
      break;
    case 2:
      for (uint32_t o = 0; o < 6; ++o) {
        SetOutputMeter(o, kComp, kCompInputLevel, At(p, o));
        SetOutputMeter(o, kComp, kCompOutputLevel, At(p, 6 + o));
      }
      OutputPairLevels(At(p, 6), 0, 1, At(p, 7), false);
      OutputPairLevels(At(p, 8), 2, 3, At(p, 9), false);
      OutputPairLevels(At(p, 10), 4, 5, At(p, 11), false);
      OutputPairLevels(At(p, 6), 6, 7, At(p, 7), false);
      break;
    case 5:
      OutputPairLevels(At(p, 0), 0, 1, At(p, 1), true);
      OutputPairLevels(At(p, 2), 2, 3, At(p, 3), true);
      OutputPairLevels(At(p, 4), 4, 5, At(p, 5), true);
      OutputPairLevels(At(p, 0), 6, 7, At(p, 1), true);
      break;
    default:
      SetInputMeter(0, kComp, kCompGainReduction, 1 - At(p, 0));
      SetInputMeter(1, kComp, kCompGainReduction, 1 - At(p, 1));
      PairGainReduction(1 - At(p, 2), 1 - At(p, 3), 1 - At(p, 4));
      SetOutputMeter(0, kComp, kCompGainReduction, 1 - At(p, 5));
      SetOutputMeter(2, kComp, kCompGainReduction, 1 - At(p, 6));
      SetOutputMeter(4, kComp, kCompGainReduction, 1 - At(p, 7));
      break;
  }
  NotifyAllMeters();
}

void CoreDevicePennaplex::PollMetersPX2() {
  MeterExchange& x = fMeterExchange;
  double delivered = 0;
  {
    Orvanta::Mutex::WithLock lock(x.fLock);
    if (!x.fFresh) return;
    delivered = x.fDeliveryTime;
    x.fFresh = false;
    x.fIndex ^= 1;
    x.fLock.Signal();
  }
  if (Now() - delivered > kStaleMeters) return;
  // The thread now fills the other block: this one is the UI thread's.
  const MeterExchange::Block& block = x.fIndex == 0 ? x.fA : x.fB;
  const uint32_t buses = fDevice->MixCount();
  for (int r = 0; r < 2; ++r) {
    const bool rms = r == 1;
    const std::vector<float>& h = rms ? block.fRms : block.fPeak;
    const uint32_t L = rms ? kInputLevelPreRms : kInputLevelPre;
    const uint32_t P = rms ? kInputLevelPostRms : kInputLevelPost;
    const uint32_t B1 = rms ? kBusLevelMeterLRms : kBusLevelMeterL;
    const uint32_t B2 = rms ? kBusLevelMeterRRms : kBusLevelMeterR;
    const uint32_t C1 = rms ? 11 : kCompInputLevel;
    const uint32_t C2 = rms ? 12 : kCompOutputLevel;
    for (uint32_t i = 4; i < 6; ++i) {
      SetInputMeter(i, kInput, L, At(h, i - 4));
      SetInputMeter(i, kInput, P, At(h, i - 4));
    }
    for (uint32_t i = 0; i < 4; ++i) {
      SetInputMeter(i, kInput, L, At(h, 2 + i));
      SetInputMeter(i, kInput, P, At(h, 6 + i));
    }
    for (uint32_t b = 0; b < buses; ++b) {
      const bool anySolo = AnySoloOnBus(b);
      PostFaderMeters(b, 0, 1, At(h, 10), At(h, 11), anySolo, rms);
      PostFaderMeters(b, 2, 3, At(h, 12), At(h, 13), anySolo, rms);
      PostFaderMeters(b, 4, 5, At(h, 0), At(h, 1), anySolo, rms);
    }
    for (uint32_t k = 0; k < 4; ++k) {
      SetBusMeter(k, B1, At(h, 14 + 2 * k));
      SetBusMeter(k, B2, At(h, 15 + 2 * k));
    }
    OutputPairLevels(At(h, 28), 0, 1, At(h, 29), rms);
    OutputPairLevels(At(h, 30), 2, 3, At(h, 31), rms);
    OutputPairLevels(At(h, 32), 4, 5, At(h, 33), rms);
    OutputPairLevels(At(h, 28), 6, 7, At(h, 29), rms);
    for (uint32_t i = 0; i < 4; ++i) {
      SetInputMeter(i, kComp, C1, At(h, 6 + i));
      SetInputMeter(i, kComp, C2, At(h, 10 + i));
    }
    for (uint32_t o = 0; o < 6; ++o) {
      SetOutputMeter(o, kComp, C1, At(h, 22 + o));
      SetOutputMeter(o, kComp, C2, At(h, 28 + o));
    }
  }
  const std::vector<float>& s = block.fSpecial;
  SetInputMeter(0, kComp, kCompGainReduction, 1 - At(s, 0));
  SetInputMeter(1, kComp, kCompGainReduction, 1 - At(s, 1));
  PairGainReduction(1 - At(s, 2), 1 - At(s, 3), 1 - At(s, 2));
  SetOutputMeter(0, kComp, kCompGainReduction, 1 - At(s, 4));
  SetOutputMeter(2, kComp, kCompGainReduction, 1 - At(s, 5));
  SetOutputMeter(4, kComp, kCompGainReduction, 1 - At(s, 6));
  NotifyAllMeters();
}

void CoreDevicePennaplex::PostFaderMeters(uint32_t bus, uint32_t inputL, uint32_t inputR, float levelL,
                                          float levelR, bool anySolo, bool rms) {
  const uint32_t meter = rms ? kPostFaderLevelMeterRms : kPostFaderLevelMeter;
  if (Flag(kInputProperty, inputL, kInput, kInputIsStereoPair)) {
    Value* mute = fDevice->GetBusInputValue(bus, inputL, kInputMute);
    Value* solo = fDevice->GetBusInputValue(bus, inputL, kInputSolo);
    Value* fader = fDevice->GetBusInputValue(bus, inputL, kInputFader);
    Value* mode = fDevice->GetBusInputValue(bus, inputL, kInputBalanceWidthPref);
    Value* balance = fDevice->GetBusInputValue(bus, inputL, kInputBalance);
    Value* width = fDevice->GetBusInputValue(bus, inputL, kInputWidth);
    if (!mute || !solo || !fader || !mode || !balance || !width) return;
    Gains4 g{0, 0, 0, 0};
    if (mute->GetValue() != 1.0f)
      g = StereoSendMeterGains(solo->GetValue() == 1.0f, anySolo, fader->GetValue(), mode->GetValue() == 1.0f,
                               balance->GetValue(), width->GetValue());
    SetMeter(fDevice->GetBusInputValue(bus, inputL, meter), g.leftDirect * levelL + g.crossL * levelR);
    SetMeter(fDevice->GetBusInputValue(bus, inputR, meter), g.crossR * levelL + g.rightDirect * levelR);
    return;
  }
  auto mono = [&](uint32_t input, float pan, float level) {
    Value* mute = fDevice->GetBusInputValue(bus, input, kInputMute);
    Value* solo = fDevice->GetBusInputValue(bus, input, kInputSolo);
    Value* fader = fDevice->GetBusInputValue(bus, input, kInputFader);
    Value* panValue = fDevice->GetBusInputValue(bus, input, kInputPan);
    if (!mute || !solo || !fader || !panValue) return;
    Gains2 g{0, 0};
    if (mute->GetValue() != 1.0f) g = MonoSendMeterGains(solo->GetValue() == 1.0f, anySolo, fader->GetValue(), pan);
    SetMeter(fDevice->GetBusInputValue(bus, input, meter), (g.left + g.right) * level);
  };
  mono(inputL, -1.0f, levelL);
  mono(inputR, 1.0f, levelR);
}

void CoreDevicePennaplex::OutputPairLevels(float levelL, uint32_t outputL, uint32_t outputR, float levelR,
                                           bool rms) {
  const float m = Get(kDeviceProperty, 0, 0, kMonitorLevel, 1.0f);
  const bool master = Flag(kOutputProperty, outputL, kMaster, kMasterFaderEnable);
  const float f = Get(kOutputProperty, outputL, kOutput, kOutputFader, 1.0f);
  const uint32_t p = rms ? kOutputLevelRms : kOutputLevel;
  SetOutputMeter(outputL, kOutput, p, f * levelL * (master ? m : 1.0f));
  SetOutputMeter(outputR, kOutput, p, f * levelR * (master ? m : 1.0f));
}

void CoreDevicePennaplex::PairGainReduction(float grLeft, float grRight, float grLinked) {
  if (Flag(kInputProperty, 2, kInput, kInputIsStereoPair)) {
    SetInputMeter(2, kComp, kCompGainReduction, grLinked);
    return;
  }
  SetInputMeter(2, kComp, kCompGainReduction, grLeft);
  SetInputMeter(3, kComp, kCompGainReduction, grRight);
}

void CoreDevicePennaplex::NotifyAllMeters() {
  auto notify = [](Value* value) {
    if (value) value->NotifyAll();
  };
  const uint32_t inputs = fDevice->InputChannelCount();
  const uint32_t buses = fDevice->MixCount();
  for (uint32_t i = 0; i < inputs; ++i) {
    for (uint32_t p : {29u, 25u, 27u, 26u, 28u}) notify(fDevice->GetInputValue(i, kInput, p));
    for (uint32_t p : {9u, 13u, 10u}) notify(fDevice->GetInputValue(i, kComp, p));
  }
  for (uint32_t b = 0; b < buses; ++b)
    for (uint32_t i = 0; i < inputs; ++i)
      for (uint32_t p : {10u, 11u}) notify(fDevice->GetBusInputValue(b, i, p));
  for (uint32_t b = 0; b < buses; ++b)
    for (uint32_t p : {4u, 5u, 6u, 7u}) notify(fDevice->GetBusValue(b, kMix, p));
  for (uint32_t o = 0; o < fDevice->OutputChannelCount(); ++o) {
    for (uint32_t p : {12u, 13u}) notify(fDevice->GetOutputValue(o, kOutput, p));
    for (uint32_t p : {9u, 13u, 10u}) notify(fDevice->GetOutputValue(o, kComp, p));
  }
}

// ---------------------------------------------------------------- meter thread

CoreDevicePennaplex::MeterHandler::MeterHandler(MeterExchange* exchange) : fExchange(exchange) {
  fExchange->fRequests.clear();
  for (int32_t n = 0; n < 7; ++n) fExchange->fRequests.push_back({n, -1});
}

void CoreDevicePennaplex::MeterHandler::Stop() {
  Orvanta::Mutex::WithLock lock(fExchange->fLock);
  fExchange->fStop = true;
  fExchange->fLock.Signal();
}

CoreDevicePennaplex::MeterHandler::~MeterHandler() {
  Stop();
  // Run holds this lock until it returns.
  fLock.Lock();
  fLock.Unlock();
}

void CoreDevicePennaplex::MeterHandler::Run() {
  Orvanta::Mutex::WithLock running(fLock);
  MeterExchange& x = *fExchange;
  for (;;) {
    try {
      {
        Orvanta::Mutex::WithLock lock(x.fLock);
        if (x.fStop) return;
      }
      MeterExchange::Block& block = x.fIndex == 1 ? x.fA : x.fB;
      block.fPeak.clear();
      block.fRms.clear();
      for (uint32_t first : {0u, 16u, 32u}) x.fModel->ReadPackedMeters(first, 1, block.fPeak, x.fClient.get());
      for (uint32_t first : {0u, 16u, 32u}) x.fModel->ReadPackedMeters(first, 0, block.fRms, x.fClient.get());
      x.fModel->ReadMeters(x.fRequests, block.fSpecial, x.fClient.get());
      Orvanta::Mutex::WithLock lock(x.fLock);
      x.fDeliveryTime = Now();
      x.fFresh = true;
      while (x.fFresh && !x.fStop) x.fLock.Wait(-1);
      if (x.fStop) return;
    } catch (...) {
      // The next round reads again.
    }
  }
}
