#include "video/lib/testing/TestVideoDevice.h"

size_t TestVideoDevice::WritesTo(uint32_t address) {
  std::lock_guard<std::mutex> lock(mutex);
  size_t count = 0;
  for (const auto& write : writes) count += write.first == address;
  return count;
}

bool TestVideoDevice::NextClaimAnswer() {
  std::lock_guard<std::mutex> lock(mutex);
  if (claimAnswers.empty()) return true;
  const bool answer = claimAnswers.front();
  claimAnswers.pop_front();
  return answer;
}
