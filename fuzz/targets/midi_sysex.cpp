// What the MIDI interfaces and the synchroniser send the console's model:
// any messages, the unit's own replies among them, while the model starts
// up and reads the unit. Byte 0 chooses the unit (0 the AV, 1 the XT, 2 the
// Micro, 3 the synchroniser); the rest is messages, each its length and
// its bytes, sent by the unit in turn between 10 ms steps of the clock.
//
// An interface's model: the start-up pass ends (done, or given up on once
// its reply is overdue), a new one reads the unit to the end, and a save
// walks the eight setups into a setup file that the model loads back whole
// (the file check refuses nothing the model wrote itself).
// The synchroniser's model: a new read of the box reaches its end; every
// property it keeps goes into a configuration file that loads back whole.
// Any record of property bytes (the message's from byte 7 on) read as the
// model reads it writes as one property write that reads back as the same
// key and value, or is one no write can carry.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/MidiWorld.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/model/GSProperty.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/MidiInterfaceAV.h"
#include "midiconsole/model/MidiInterfaceDQV.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

namespace {

using fuzz::Bytes;
using fuzz::MidiStep;

// The interface model's notifications: a read to the end, and the saves.
class ModelLog : public MidiInterfaceProvider::Listener {
 public:
  void ConfigurationSaved(CStream*) override { ++fSaved; }
  void ConfigurationFailed(CStream*) override { ++fFailed; }
  void DataIsCurrent(unsigned long message) override {
    if (message == kInterfaceDataCurrent) ++fCurrent;
  }
  void MemoryRemainingChanged(uint16_t) override {}
  void RemoteControlPanicChanged(bool) override {}
  int fCurrent = 0;
  int fSaved = 0;
  int fFailed = 0;
};

// The input's messages: each a length (one byte below 0x80, else two:
// 15 bits, high byte first) and that many bytes.
std::vector<Bytes> Messages(const uint8_t* data, size_t size) {
  std::vector<Bytes> messages;
  size_t at = 0;
  while (at < size && messages.size() < 64) {
    size_t length = data[at++];
    if (length & 0x80) length = (length & 0x7F) << 8 | (at < size ? data[at++] : 0);
    messages.emplace_back(data + at, data + std::min(size, at + length));
    at += messages.back().size();
  }
  return messages;
}

template <typename Unit>
void SendAll(Unit& unit, const std::vector<Bytes>& messages) {
  for (const Bytes& message : messages) {
    if (!message.empty()) unit.SendToHost(message);
    MidiStep(10);
  }
}

// Steps until the count moves past `from` (10 s of machine time at most).
bool StepUntil(const int& count, int from) {
  for (int i = 0; i < 1000 && count <= from; ++i) MidiStep(10);
  return count > from;
}

// The model's own file loads back: nothing in it is refused.
void LoadsBack(MidiInterfaceProvider& model, fuzz::MemoryStream& file) {
  try {
    model.LoadConfiguration(&file);
  } catch (const BrennafordError& error) {
    std::fprintf(stderr, "the model's own file was refused (%d):", static_cast<int>(error.code));
    for (uint8_t b : file.Contents()) std::fprintf(stderr, " %02X", b);
    std::fprintf(stderr, "\n");
    FUZZ_CHECK(false);
  }
}

void CheckPropertyRecords(const uint8_t* data, size_t size) {
  size_t at = 7 < size ? 7 : size;
  while (at + 1 < size) {
    GSProperty parsed;
    if (!gsproperty::ParseRecord(data, size, &at, &parsed)) break;
    FUZZ_CHECK(!parsed.key.empty());
    if (gsproperty::IsPackedKey(parsed.key)) continue;  // unpacked on reading: never written back
    const Bytes write = gsproperty::PropertyWrite(0x12, parsed);
    if (write.empty()) continue;
    FUZZ_CHECK(write.size() <= gsproperty::kMaxWriteLength);
    FUZZ_CHECK(write.front() == 0xF0 && write.back() == 0xF7);
    for (size_t k = 1; k + 1 < write.size(); ++k) FUZZ_CHECK((write[k] & 0x80) == 0);
    size_t from = 8;
    GSProperty again;
    FUZZ_CHECK(gsproperty::ParseRecord(write.data(), write.size() - 1, &from, &again));
    FUZZ_CHECK(from == write.size() - 1);
    FUZZ_CHECK(gsproperty::KeysEqual(again.key, parsed.key) && again.value == parsed.value);
  }
}

// Made apart from where they are let go, as the console's list makes
// them.
[[gnu::noinline]] MidiInterfaceProvider* MakeModel(const std::string& port, uint32_t model) {
  const InterfaceLocation location = fuzz::MidiLocationOf(port, model);
  if (model == kModelDigitalChronvale) return new MidiInterfaceDQV(location);
  return new MidiInterfaceAV(location);
}

// One unit's model from its first read to a save and a load of that save.
template <typename Unit>
void Model(Unit& unit, uint32_t modelId, const std::vector<Bytes>& messages) {
  MidiInterfaceProvider* model = MakeModel(unit.PortName(), modelId);
  ModelLog log;
  model->AddDependent(&log);
  auto* av = dynamic_cast<MIDIMediatorAV*>(model->GetMediator());
  auto* port = dynamic_cast<MidiPort*>(model->GetMediator());
  FUZZ_CHECK(port != nullptr);
  auto startUpEnded = [&] { return !av || av->StartupState() == 0; };
  port->Open();
  model->RefreshData();
  SendAll(unit, messages);
  // The pass ends: its replies come, or one is overdue and it gives up.
  for (int i = 0; i < 1000 && !startUpEnded(); ++i) MidiStep(10);
  FUZZ_CHECK(startUpEnded());
  for (int i = 0; i < 20; ++i) MidiStep(10);
  const int done = log.fCurrent;
  model->RefreshData();
  FUZZ_CHECK(StepUntil(log.fCurrent, done));
  FUZZ_CHECK(startUpEnded());

  fuzz::MemoryStream file;
  model->SaveConfiguration(&file);
  for (int i = 0; i < 2000 && log.fSaved + log.fFailed == 0; ++i) MidiStep(10);
  FUZZ_CHECK(log.fSaved == 1 && log.fFailed == 0);
  FUZZ_CHECK(!file.Contents().empty());
  LoadsBack(*model, file);
  for (int i = 0; i < 1000 && !startUpEnded(); ++i) MidiStep(10);
  for (int i = 0; i < 30; ++i) MidiStep(10);
  model->RemoveDependent(&log);
  log.RemoveProvider(model);
  model->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::MidiWorld& world = fuzz::MidiWorld::Get();
  const int unit = data[0] & 3;
  const std::vector<Bytes> messages = Messages(data + 1, size - 1);
  if (unit == 3) {
    // Each message's records as the model reads a report.
    for (const Bytes& message : messages) CheckPropertyRecords(message.data(), message.size());
    Model(world.Synchroniser(), kModelDigitalChronvale, messages);
  } else {
    static const uint32_t kModels[3] = {kModelChronvaleAV, kModelFerrowXT, kModelMicroFerrow};
    Model(world.Interface(unit), kModels[unit], messages);
  }
  return 0;
}
