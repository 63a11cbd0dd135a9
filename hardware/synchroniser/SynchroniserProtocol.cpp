#include "hardware/synchroniser/SynchroniserProtocol.h"

#include <algorithm>

namespace hardware::synchroniser {

namespace {

constexpr uint8_t kGroup = 0x20;
constexpr uint8_t kTerminator = 0x40;
constexpr uint8_t kSubscription = 0x33;
constexpr uint8_t kAllCall = 0x7F;
// Reports longer than this go out in several messages (only the last ends
// with type 40): the host takes SysEx in buffers of 1024 bytes.
constexpr size_t kReportLimit = 900;

bool IsTerminator(uint8_t b) { return (b & 0x40) != 0; }

// The MTC rate code (0 24, 1 25, 2 29.97 drop, 3 30 fps) of a frame
// format property code.
uint8_t RateOfFormatCode(uint8_t code) {
  switch (code) {
    case 5:
      return 0;
    case 4:
      return 1;
    case 3:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

SynchroniserProtocol::SynchroniserProtocol(const SynchroniserIdentity& identity)
    : fIdentity(identity), fFactoryIdentity(identity) {
  Factory();
}

Bytes SynchroniserProtocol::Key(std::initializer_list<uint8_t> bytes) {
  Bytes key(bytes);
  key.push_back(kTerminator);
  return key;
}

Bytes SynchroniserProtocol::Pack(const Bytes& values) {
  Bytes packed;
  for (size_t base = 0; base < values.size(); base += 7) {
    auto v = [&](size_t i) -> unsigned { return base + i < values.size() ? values[base + i] : 0; };
    const size_t count = std::min<size_t>(7, values.size() - base);
    packed.push_back(static_cast<uint8_t>(v(0) & 0x7F));
    for (size_t k = 1; k <= count; ++k)
      packed.push_back(static_cast<uint8_t>(((k < count ? v(k) << k : 0) | v(k - 1) >> (8 - k)) & 0x7F));
  }
  return packed;
}

void SynchroniserProtocol::Factory() {
  fStore.clear();
  fIdentity = fFactoryIdentity;
  // The keys the console shows, with the box's factory values.
  Put(Key({0x01, 0x00, 0x20}), {0x01});        // frame format code (30 fps)
  Put(Key({0x01, 0x00, 0x22}), {0x00, 0x03});  // freewheel
  Put(Key({0x01, 0x01, 0x00}), {0x00, 3 * 18});  // sync option 2, LTC level 3
  Put(Key({0x01, 0x00, 0x24}), {0x00});        // still-frame sensitivity
  Put(Key({0x01, 0x00, 0x25}), {0x00});        // sync option 1, flag 16
  Put(Key({0x03, 0x02, 0x00}), {0x02});        // flags 1 and 129
  Put(Key({0x01, 0x32}), {0x00});              // sync source
  Put(Key({0x01, 0x10, 0x00}), {0x01});        // sample rate
  // Sync status: value 1 the flags, 5 and 6 the measured time base.
  Put(Bytes{0x01, 0x11, 0x41}, Pack({0x00, 0x03, 0x00, 0x00, 0x00, 0xE8, 0x03}));
  Put(Key({0x02, 0x00}), {0x01, 0x10, 0x20, 0x00});  // overlay, offsets, attributes
  // The display list: four positions, item 0x40 (user text 0) in position 0.
  Put(Key({0x02, 0x01}), {0x04, 0x01, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  Put(Key({0x02, 0x03, 0x00}), Bytes(8, 0x00));
  Put(Key({0x02, 0x03, 0x01}), Bytes(8, 0x00));
  Put(Key({0x02, 0x04}), {0x01, 0x00, 0x00});  // source auto, internal, NTSC
  Put(Key({0x03, 0x00}), {fIdentity.generation});
  fMachines.clear();
  for (const ChainedMachine& machine : fIdentity.machines) AddMachine(machine);
}

void SynchroniserProtocol::AddMachine(const ChainedMachine& machine) {
  Put(Key({0x03, 0x00, machine.c}), {0x00, machine.kind});
  Put(Key({0x03, 0x00, machine.c, 0x00}), {machine.options, machine.mmcID});
  fMachines[machine.mmcID];
}

SynchroniserProtocol::Entry* SynchroniserProtocol::Find(const Bytes& key) {
  for (Entry& e : fStore)
    if (e.key == key) return &e;
  return nullptr;
}

const SynchroniserProtocol::Entry* SynchroniserProtocol::Find(const Bytes& key) const {
  for (const Entry& e : fStore)
    if (e.key == key) return &e;
  return nullptr;
}

void SynchroniserProtocol::Put(const Bytes& key, const Bytes& value) {
  if (Entry* e = Find(key))
    e->value = value;
  else
    fStore.push_back(Entry{key, value});
}

bool SynchroniserProtocol::HasProperty(const Bytes& key) const { return Find(key) != nullptr; }

Bytes SynchroniserProtocol::Property(const Bytes& key) const {
  const Entry* e = Find(key);
  if (!e) return {};
  if (!(e->key.back() & 0x01)) return e->value;
  // A packed value, read the way it was packed.
  const Bytes& in = e->value;
  Bytes values;
  for (size_t base = 0; base < in.size(); base += 8)
    for (size_t i = 0; i < 7 && base + i + 1 < in.size(); ++i)
      values.push_back(static_cast<uint8_t>((in[base + i + 1] << (7 - i)) | (in[base + i] >> i)));
  return values;
}

bool SynchroniserProtocol::Subscribed(const Bytes& key) const {
  return std::find(fSubscribed.begin(), fSubscribed.end(), key) != fSubscribed.end();
}

uint8_t SynchroniserProtocol::MachineTrackMask(uint8_t mmcID) const {
  auto it = fMachines.find(mmcID);
  return it == fMachines.end() ? 0 : it->second.trackMask;
}

std::array<uint8_t, 4> SynchroniserProtocol::MachineOffset(uint8_t mmcID) const {
  auto it = fMachines.find(mmcID);
  return it == fMachines.end() ? std::array<uint8_t, 4>{} : it->second.offset;
}

Bytes SynchroniserProtocol::Message(std::initializer_list<uint8_t> bytes) const {
  Bytes m{0xF0, 0x00, 0x00, 0x33, kGroup, fIdentity.box};
  for (uint8_t b : bytes) m.push_back(b);
  m.push_back(0xF7);
  return m;
}

void SynchroniserProtocol::AppendRecord(Bytes& out, const Entry& entry) {
  out.push_back(0x00);
  out.insert(out.end(), entry.key.begin(), entry.key.end());
  out.push_back(static_cast<uint8_t>(entry.value.size()));
  out.insert(out.end(), entry.value.begin(), entry.value.end());
}

void SynchroniserProtocol::FullReport(std::vector<Bytes>& out) const {
  const Bytes head{0xF0, 0x00, 0x00, 0x33, kGroup, fIdentity.box, 0x01};
  Bytes m = head;
  for (const Entry& e : fStore) {
    if (m.size() + e.key.size() + e.value.size() + 4 > kReportLimit) {
      m.push_back(0xF7);
      out.push_back(std::move(m));
      m = head;
    }
    AppendRecord(m, e);
  }
  m.push_back(0x40);
  m.push_back(0xF7);
  out.push_back(std::move(m));
}

void SynchroniserProtocol::ReportChange(std::vector<Bytes>& out, const Entry& entry) const {
  if (!Subscribed(entry.key)) return;
  Bytes m{0xF0, 0x00, 0x00, 0x33, kGroup, fIdentity.box, 0x01};
  AppendRecord(m, entry);
  m.push_back(0xF7);
  out.push_back(std::move(m));
}

std::vector<Bytes> SynchroniserProtocol::SetProperty(const Bytes& key, const Bytes& value) {
  std::vector<Bytes> out;
  Put(key, value);
  if (key == Key({0x03, 0x00})) fIdentity.generation = value.empty() ? 0 : value[0];
  ReportChange(out, *Find(key));
  return out;
}

std::vector<Bytes> SynchroniserProtocol::Take(const uint8_t* b, size_t length) {
  std::vector<Bytes> out;
  if (!b || length == 0) return out;
  fReceived.emplace_back(b, b + length);
  if (length < 6 || b[0] != 0xF0 || b[length - 1] != 0xF7) return out;
  if (length == 6 && b[1] == 0x7E && b[3] == 0x06 && b[4] == 0x01) {
    Bytes reply{0xF0, 0x7E, fIdentity.device, 0x06, 0x02, 0x00, 0x00, 0x33, 0x01, 0x00, 0x01, 0x00,
                fIdentity.version[0], fIdentity.version[1], 0x00, 0x00, 0xF7};
    out.push_back(std::move(reply));
  } else if (b[1] == 0x7F && b[3] == 0x06) {
    TakeMmc(out, b, length);
  } else if (length >= 9 && b[1] == 0x00 && b[2] == 0x00 && b[3] == 0x33 && b[4] == kGroup) {
    TakeProperties(out, b, length);
  }
  return out;
}

void SynchroniserProtocol::TakeProperties(std::vector<Bytes>& out, const uint8_t* b, size_t length) {
  const uint8_t box = fIdentity.box;
  if (length == 10 && b[6] == 0x02 && b[7] == 0x20 && b[8] == 0x50) {  // who are you (any box number)
    out.push_back(Message({0x02, 0x20, 0x50, 0x01, box}));
    return;
  }
  if (b[5] != box) return;
  if (length == 10 && b[6] == 0x02 && b[7] == 0x20 && b[8] == 0x53) {  // reset
    ++fResets;
    Factory();
    fSubscribed.clear();
    out.push_back(Message({0x02, 0x20, 0x53}));
    return;
  }
  if (length == 12 && b[6] == 0x02 && b[7] == 0x01 && b[8] == 0x50 && b[9] == 0x00) {  // new MMC device ID
    fIdentity.device = b[10];
    return;
  }
  if (length == 12 && b[6] == 0x02 && b[7] == 0x01 && b[8] == 0x10 && b[9] == 0x00 && b[10] == 0x7F) {
    ++fFlagReleases;
    return;
  }
  if (length == 10 && b[6] == 0x01 && b[7] == 0x21 && b[8] == 0x40) {
    FullReport(out);
    return;
  }
  if (!(b[6] == 0x01 && b[7] == 0x01)) return;
  // A key, its count and value, and F7.
  size_t at = 8;
  Bytes key;
  while (at < length - 1) {
    key.push_back(b[at]);
    if (IsTerminator(b[at++])) break;
  }
  if (key.empty() || !IsTerminator(key.back()) || at >= length - 1) return;
  const size_t n = b[at++];
  if (at + n != length - 1) return;
  if (key.size() >= 2 && key[key.size() - 2] == kSubscription) {
    Bytes subscribed(key.begin(), key.end() - 2);
    subscribed.push_back(kTerminator);
    if (!Subscribed(subscribed)) fSubscribed.push_back(subscribed);
    return;
  }
  // A packed value is the box's own reading: it takes no writes.
  if (key.back() & 0x01) return;
  Entry* e = Find(key);
  if (!e) return;
  const Bytes value(b + at, b + at + n);
  if (e->value == value) return;
  e->value = value;
  ReportChange(out, *e);
}

void SynchroniserProtocol::TakeMmc(std::vector<Bytes>& out, const uint8_t* b, size_t length) {
  const uint8_t id = b[2];
  if (id != fIdentity.device && id != kAllCall) {
    TakeMachineMmc(out, id, b, length);
    return;
  }
  if (length == 6) {  // one command
    const Entry* format = Find(Key({0x01, 0x00, 0x20}));
    const uint8_t rate = RateOfFormatCode(format && !format->value.empty() ? format->value[0] : 1);
    if (b[4] == 0x03) StartMtc(fLocated[0], fLocated[1], fLocated[2], fLocated[3], rate);  // deferred play
    if (b[4] == 0x01 || b[4] == 0x09) StopMtc();                                            // stop, pause
    return;
  }
  if (length == 10 && b[4] == 0x40 && b[5] == 0x03 && b[6] == 0x4C && b[7] == 0x01) {
    fRecordMode = b[8];
    return;
  }
  if (length == 13 && b[4] == 0x44 && b[5] == 0x06 && b[6] == 0x01) {
    fLocated = {b[7], b[8], b[9], b[10]};
    return;
  }
  // Read field 01: the time the box stands at, with the rate in the hours.
  if (length == 8 && b[4] == 0x42 && b[5] == 0x01 && b[6] == 0x01) {
    const uint8_t* t = fMtc.Time();
    const bool running = fMtc.Running();
    const uint8_t hours = running ? t[3] : fLocated[0], minutes = running ? t[2] : fLocated[1],
                  seconds = running ? t[1] : fLocated[2], frames = running ? t[0] : fLocated[3];
    out.push_back(Bytes{0xF0, 0x7F, fIdentity.device, 0x07, 0x01,
                        static_cast<uint8_t>((fMtc.Rate() & 3) << 5 | (hours & 0x1F)), minutes, seconds, frames,
                        0x00, 0xF7});
  }
}

void SynchroniserProtocol::TakeMachineMmc(std::vector<Bytes>& out, uint8_t id, const uint8_t* b, size_t length) {
  auto it = fMachines.find(id);
  if (it == fMachines.end()) return;
  MachineState& machine = it->second;
  if (length == 8 && b[4] == 0x42 && b[5] == 0x01 && b[6] == 0x03) {
    const auto& o = machine.offset;
    out.push_back(Bytes{0xF0, 0x7F, id, 0x07, 0x03, o[0], o[1], o[2], o[3], 0x00, 0xF7});
  } else if (length == 13 && b[4] == 0x40 && b[5] == 0x06 && b[6] == 0x03) {
    machine.offset = {b[7], b[8], b[9], b[10]};
  } else if (length == 11 && b[4] == 0x40 && b[5] == 0x04 && b[6] == 0x4F && b[7] == 0x02) {
    machine.trackMask = static_cast<uint8_t>((b[8] >> 5 & 0x03) | b[9] << 2);
  }
}

void SynchroniserProtocol::StartMtc(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t rate) {
  fMtc.Start(hours, minutes, seconds, frames, rate);
}

Bytes SynchroniserProtocol::AdvanceMtc(int64_t milliseconds) { return fMtc.Advance(milliseconds); }

}  // namespace hardware::synchroniser
