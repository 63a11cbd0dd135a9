// The hardware preset store: a table of (address, value) records from
// 0x10000000 and a header word at 8 that gives the table's byte length and
// checksum. The header is 0 from the start of every rewrite until the
// whole table is in, so an interface that loses power meanwhile, or whose
// writes failed, finds no valid preset rather than a corrupt one.
#include <algorithm>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/dsp/PXBase.h"
#include "mixer/Source/Device/usb/dsp/QuadletTransfers.h"

namespace Pennaplex {

PresetState::~PresetState() = default;

}  // namespace Pennaplex

namespace Pennaplex::details {

namespace {

void TakeSorted(const ParamWriteList& list, PXBase::RealPresetState& state) {
  ParamWriteList sorted;
  SortWriteList(list, sorted);
  state.fAddresses = std::move(sorted.fAddresses);
  state.fValues = std::move(sorted.fValues);
}

uint32_t RecordAddress(size_t i) { return PXBase::kPresetRecords + 8 * uint32_t(i); }

}  // namespace

uint16_t Crc16Xmodem(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0;
  for (size_t k = 0; k < count; ++k) {
    crc ^= uint16_t(bytes[k]) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x8000 ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

void PXBase::PreparePresetPairs(RealPresetState&) {}

bool PXBase::CommitPreset(const RealPresetState& state, PennaplexServiceClient* client) {
  if (!client) return false;
  const uint32_t header = (8 * uint32_t(state.fAddresses.size())) | (uint32_t(PresetChecksum(state)) << 16);
  return client->WriteQuadlet(kPresetHeader, header);
}

void PXBase::PresetStateHook(PresetState*, PennaplexServiceClient*) {}

bool PXBase::StorePreset(RealPresetState& state, const ParamWriteList& list, PennaplexServiceClient* client) {
  TakeSorted(list, state);
  FilterPresetPairs(state);
  PreparePresetPairs(state);
  state.fCommitted = false;
  if (8 * state.fAddresses.size() > kMaxPresetBytes) {
    state.fAddresses.clear();
    state.fValues.clear();
    return false;
  }
  ParamWriteList records;
  for (size_t i = 0; i < state.fAddresses.size(); ++i) {
    records.Add(RecordAddress(i), state.fAddresses[i]);
    records.Add(RecordAddress(i) + 4, state.fValues[i]);
  }
  // Records go in only once the header says no preset; the header follows
  // only when every record is in.
  bool stored = client && client->WriteQuadlet(kPresetHeader, 0);
  stored = stored && WriteQuadletRuns(records, client, false);
  stored = stored && CommitPreset(state, client);
  state.fCommitted = stored;
  PresetStateHook(&state, client);
  return stored;
}

std::unique_ptr<PresetState> PXBase::CreatePresetState(const ParamWriteList& list, PennaplexServiceClient* client,
                                                       bool* stored) {
  auto state = std::make_unique<RealPresetState>();
  const bool done = StorePreset(*state, list, client);
  if (stored) *stored = done;
  return state;
}

bool PXBase::UpdatePresetState(PresetState& presetState, const ParamWriteList& list,
                               PennaplexServiceClient* client) {
  auto* real = dynamic_cast<RealPresetState*>(&presetState);
  if (!real) return false;
  RealPresetState& state = *real;
  RealPresetState update;
  TakeSorted(list, update);
  FilterPresetPairs(update);
  PreparePresetPairs(update);

  const auto rewrite = [&] {
    // The stored pairs, then the new ones: the later pair of an address wins.
    ParamWriteList whole;
    whole.fAddresses = state.fAddresses;
    whole.fValues = state.fValues;
    for (size_t k = 0; k < update.fAddresses.size(); ++k) whole.Add(update.fAddresses[k], update.fValues[k]);
    state.fAddresses.clear();
    state.fValues.clear();
    return StorePreset(state, whole, client);
  };
  // An image the interface never took under a valid header is written whole.
  if (!state.fCommitted && !state.fAddresses.empty()) return rewrite();

  ParamWriteList changes;
  for (size_t k = 0; k < update.fAddresses.size(); ++k) {
    const auto found = std::lower_bound(state.fAddresses.begin(), state.fAddresses.end(), update.fAddresses[k]);
    if (found == state.fAddresses.end() || *found != update.fAddresses[k]) return rewrite();
    const size_t p = size_t(found - state.fAddresses.begin());
    if (state.fValues[p] == update.fValues[k]) continue;
    changes.Add(RecordAddress(p) + 4, update.fValues[k]);
    state.fValues[p] = update.fValues[k];
  }
  if (changes.Empty()) return true;
  ParamWriteList sorted;
  SortWriteList(changes, sorted);
  bool stored = client && client->WriteQuadlet(kPresetHeader, 0);
  stored = stored && WriteQuadletRuns(sorted, client, false);
  stored = stored && CommitPreset(state, client);
  state.fCommitted = stored;
  return stored;
}

}  // namespace Pennaplex::details
