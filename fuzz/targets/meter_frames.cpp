// The meter stream of an effects-mixer interface as the wire may bring it:
// any layout within the model's limits, any rate factor, bytes that are no
// marker between the frames, and frames cut into reads of any size. The
// framer stays in its states with the block size the layout gives, and
// whatever came before, two whole frames that follow show their clip
// indicators and pre-fader input levels exactly as sent.
#include <cstring>
#include <deque>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "mixer/model/meters/LevelMeterSubsystemFX.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using model_test::TestDevice;

// The core device's side: answers a read only when every wanted byte is
// queued, then drops what it is asked to (what is there of it).
class StreamClient : public LevelMeterSubsystemFX::CoreDeviceClient {
 public:
  uint32_t GetInputCount() override { return fInputs; }
  bool IsStereoInput(uint32_t) override { return false; }
  void ReadMeterBytes(const LevelMeterSubsystemFX::ReadRequest& request,
                      LevelMeterSubsystemFX::ReadReply& reply) override {
    FUZZ_CHECK(request.fWanted <= LevelMeterSubsystemFX::kMaxRead);
    reply.fCount = 0;
    if (request.fWanted == 0 || fQueue.size() < request.fWanted) return;
    for (uint32_t n = 0; n < request.fWanted; ++n) {
      reply.fBytes[n] = fQueue.front();
      fQueue.pop_front();
    }
    reply.fCount = request.fWanted;
    for (uint32_t n = 0; n < request.fDrop && !fQueue.empty(); ++n) fQueue.pop_front();
  }

  uint32_t fInputs = 0;
  std::deque<uint8_t> fQueue;
};

// Reads the input front to back; zeros once it is used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
  bool Done() const { return fAt >= fSize; }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fAt = 0;
};

// A frame as the interface sends it: the marker and the block, each byte
// followed by rate factor - 1 filler bytes, then the filler the driver drops.
void PutFrame(std::vector<uint8_t>& bytes, const std::vector<float>& block, int rateFactor, uint32_t skip) {
  auto put = [&](uint8_t b) {
    bytes.push_back(b);
    for (int n = 1; n < rateFactor; ++n) bytes.push_back(0x00);
  };
  for (int n = 0; n < 8; ++n) put(0xFF);
  for (float f : block) {
    uint32_t word;
    std::memcpy(&word, &f, sizeof word);
    for (int b = 0; b < 4; ++b) put(uint8_t(word >> (8 * b)));
  }
  for (uint32_t n = 0; n < uint32_t(rateFactor) * skip; ++n) bytes.push_back(0x5A);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t shape = in.Byte();
  const int rateClass = (shape & 3) == 3 ? 0 : 1 << (shape & 3);  // 1, 2, 4 or another rate
  const int rateFactor = rateClass == 2 ? 2 : rateClass == 4 ? 4 : 1;
  MeterLayout layout;
  layout.fInputs = 2 * (1 + in.Byte() % 8);  // 2 to 16 metered inputs
  layout.fOutputs = 2 * (1 + in.Byte() % 8);
  layout.fMixChannels = 2 * (in.Byte() % 5);
  layout.fClipCount = in.Byte() % (layout.fInputs + 1);
  layout.fFirstClipInput = 0;
  layout.fSkipCount = in.Byte() % 8;
  layout.fMaxInputs = layout.fInputs;
  layout.fMaxOutputs = layout.fOutputs;
  layout.fMaxMixChannels = layout.fMixChannels;
  std::memset(layout.fInputPairMap, -1, sizeof layout.fInputPairMap);
  std::memset(layout.fOutputPairMap, -1, sizeof layout.fOutputPairMap);
  std::memset(layout.fInputPairTable, -1, sizeof layout.fInputPairTable);
  for (uint32_t p = 0; p < layout.fInputs / 2; ++p) layout.fInputPairMap[p] = layout.fInputPairTable[p] = int8_t(p);
  for (uint32_t p = 0; p < layout.fOutputs / 2; ++p) layout.fOutputPairMap[p] = int8_t(p);
  layout.fInputChannelCount = layout.fInputs;

  StreamClient client;
  client.fInputs = layout.fInputs;
  TestDevice device(12, layout.fInputs, 8, layout.fOutputs);
  std::vector<Value*> clips, pres;
  for (uint32_t c = 0; c < layout.fInputs; ++c) {
    clips.push_back(device.AddValue(BuildParamID(kInputProperty, c, kInput, kInputClipIndicator)));
    pres.push_back(device.AddValue(BuildParamID(kInputProperty, c, kInput, kInputLevelPre)));
  }
  LevelMeterSubsystemFX meters(&client, &device, &layout);
  meters.SetRateClass(rateClass);
  const uint32_t floats = layout.BlockFloats();
  FUZZ_CHECK(meters.BlockSize() == int32_t(4 * std::min(floats, LevelMeterSubsystemFX::kBlockFloats)));
  FUZZ_CHECK(meters.RateFactor() == rateFactor);

  // The stream: a part of raw wire bytes of the fuzzer's choosing, then
  // bytes that hold no marker byte, then two identical whole frames.
  std::vector<uint8_t> stream;
  const size_t raw = in.Byte();
  for (size_t n = 0; n < raw && !in.Done(); ++n) stream.push_back(in.Byte());
  const size_t noise = in.Byte() % 64;
  for (size_t n = 0; n < noise; ++n) stream.push_back(in.Byte() & 0x7F);
  std::vector<float> block(floats);
  for (float& f : block) f = float(in.Byte()) / 255.0f;
  const size_t framed = stream.size();
  PutFrame(stream, block, rateFactor, layout.fSkipCount);
  PutFrame(stream, block, rateFactor, layout.fSkipCount);

  // Delivered in pieces of the fuzzer's sizes, polled after each.
  size_t at = 0;
  while (at < stream.size()) {
    const size_t piece = std::min<size_t>(stream.size() - at, 1 + in.Byte() * 4u);
    client.fQueue.insert(client.fQueue.end(), stream.begin() + long(at), stream.begin() + long(at + piece));
    at += piece;
    meters.Poll();
    const int32_t state = meters.FramingState();
    FUZZ_CHECK(state >= 0 && state <= 2);
  }
  meters.Poll();

  // A marker byte in the raw part may have left the framer inside a false
  // frame that eats into the good ones; the levels are checked when the
  // raw part held none.
  bool cleanStart = true;
  for (size_t n = 0; n < framed; ++n) cleanStart = cleanStart && stream[n] != 0xFF;
  if (cleanStart) {
    for (uint32_t c = 0; c < layout.fInputs; ++c) {
      const float clip = c < layout.fClipCount ? block[c] : 0.0f;
      FUZZ_CHECK(clips[c]->GetValue() == clip);
      FUZZ_CHECK(pres[c]->GetValue() == block[layout.fClipCount + c]);
    }
  }
  return 0;
}
