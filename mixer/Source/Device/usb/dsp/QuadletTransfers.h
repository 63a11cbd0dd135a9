// How write lists reach a USB interface: sorted and de-duplicated, grouped
// into runs of up to eight quadlets, and sent with the service's single and
// block writes.
#pragma once

#include <cstdint>
#include <vector>

struct ParamWriteList;
class PennaplexServiceClient;

namespace Pennaplex {

// {first address, stride, count}, count 1 to 8. In DSP mode the addresses
// are first, first + stride, ... (stride 1 to 255); in quadlet mode first,
// first + 4, ... with stride 1.
struct QuadletRun {
  uint32_t fFirst;
  uint32_t fStride;
  uint32_t fCount;
  bool operator==(const QuadletRun&) const = default;
};

constexpr uint32_t kRegisterLimit = 4096;
constexpr uint32_t kMaxRunLength = 8;

// The firmware flash, which only the firmware writer may write.
bool IsFlashAddress(uint32_t address);

// One pair per distinct address in ascending order; an address given more
// than once keeps the value of its last occurrence.
void SortWriteList(const ParamWriteList& in, ParamWriteList& out);
std::vector<QuadletRun> GroupQuadletRuns(const ParamWriteList& sorted, bool dspMode);
// Writes every run (a run of one with WriteQuadlet, longer ones with
// WriteQuadlets); flash addresses are never written. Nothing without a
// client. True when every write the list asked for was made and answered
// done (a write that failed does not stop the next).
bool WriteQuadletRuns(const ParamWriteList& sorted, PennaplexServiceClient* client, bool dspMode);

}  // namespace Pennaplex
