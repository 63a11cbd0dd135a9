// A shared lifetime for the model objects: the count is 1 at construction,
// each further holder adds one, and the holder that lets go last deletes
// the object.
#pragma once

#include <cstdint>

class WithReferenceCount {
 public:
  WithReferenceCount() = default;
  virtual ~WithReferenceCount() = default;
  WithReferenceCount(const WithReferenceCount&) = delete;
  WithReferenceCount& operator=(const WithReferenceCount&) = delete;

  void AddReference() { ++fReferences; }
  // Deletes the object when the count reaches zero; answers the new count.
  int32_t Release() {
    const int32_t left = --fReferences;
    if (left == 0) delete this;
    return left;
  }
  int32_t ReferenceCount() const { return fReferences; }

 private:
  int32_t fReferences = 1;
};
