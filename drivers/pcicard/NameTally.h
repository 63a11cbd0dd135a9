// How often each name occurs among the attached interfaces, and whether
// on more than one slot: the slot and channel names of the card are made
// unique from it.
#pragma once

#include <cstdint>

namespace sl {

class NameTally {
 public:
  static constexpr uint32_t kEntries = 64;
  static constexpr uint32_t kChars = 64;

  void Clear() { fCount = 0; }
  void Add(const char16_t* text, uint32_t slot);
  // Answers for an absent text are both false.
  bool OnSeveralSlots(const char16_t* text) const;
  bool SeenTwice(const char16_t* text) const;

 private:
  struct Entry {
    char16_t text[kChars];
    uint32_t count;
    int32_t owner;  // -1 once seen on two slots
  };
  const Entry* Find(const char16_t* text) const;

  Entry fEntries[kEntries];
  uint32_t fCount = 0;
};

}  // namespace sl
