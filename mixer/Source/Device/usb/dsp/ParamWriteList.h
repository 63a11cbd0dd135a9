// The (address, value) words a USB interface's DSP model appends for the
// hardware: two lists of equal length, entry i the pair (addresses[i],
// values[i]). Setters only append; the list is sorted and de-duplicated
// before it is sent, so a later pair for an address replaces an earlier one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ParamWriteList {
  std::vector<uint32_t> fAddresses;
  std::vector<uint32_t> fValues;

  void Add(uint32_t address, uint32_t value) {
    fAddresses.push_back(address);
    fValues.push_back(value);
  }
  // A run of words at consecutive addresses from `first`.
  void AddRun(uint32_t first, const uint32_t* values, size_t count) {
    for (size_t k = 0; k < count; ++k) Add(first + uint32_t(k), values[k]);
  }
  size_t Size() const { return fAddresses.size(); }
  bool Empty() const { return fAddresses.empty(); }
  void Clear() {
    fAddresses.clear();
    fValues.clear();
  }
};
