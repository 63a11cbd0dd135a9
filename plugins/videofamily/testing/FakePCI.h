// A PCI family double for the editing-host plug-ins' tests: the answers a
// PCI configuration gives, set by the case, and the frame waits it was
// asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win32/clock.h"
#include "plugins/videofamily/VideoFamilyAccess.h"

namespace videofamilytest {

struct FakePCI final : ZarnVideoFamily::PCIConfigAccess {
  UString clientName;
  bool hasInput = false;
  uint32_t inputCode = 0;
  uint32_t routing[3] = {0, 0, 0};
  uint32_t outputRouting = 0;
  uint32_t sampleRate = 48000;
  bool digitalKnown = false;
  uint32_t digitalRate = 0;
  bool embeddedKnown = false;
  uint32_t embeddedRate = 0;
  uint32_t inputFlags = 0;
  uint32_t modeWord = 0;
  uint32_t captureClock = 0;
  std::vector<uint32_t> counter;  // successive GetCurrentFrame answers
  size_t counterAt = 0;
  std::vector<std::pair<uint32_t, uint32_t>> waits;  // (frame, ms)
  // Read on the frame clock's thread while a case changes it.
  std::atomic<bool> videoRunning{true};
  // Frame n's counter time is base + step x n; paced waits last until the
  // frame's time on the machine clock.
  uint64_t frameTimeBase = 0;
  uint64_t frameTimeStep = 1000;
  bool paced = false;
  bool hasReference = false;
  uint32_t referenceCode = 0;

  UString GetVideoClientName() override { return clientName; }
  bool GetDetectedInputFormat(uint32_t& code) override {
    code = inputCode;
    return hasInput;
  }
  uint32_t GetAudioInputRouting(int pair) override { return pair == 1 || pair == 2 ? routing[pair] : 0; }
  uint32_t GetAudioOutputRouting(int bit) override { return (outputRouting >> bit) & 3; }
  uint32_t GetSampleRate() override { return sampleRate; }
  bool GetDigitalInputRate(uint32_t& rate) override {
    rate = digitalRate;
    return digitalKnown;
  }
  bool GetEmbeddedAudioRate(uint32_t& rate) override {
    rate = embeddedRate;
    return embeddedKnown;
  }
  uint32_t GetInputFlags() override { return inputFlags; }
  uint32_t GetConfigModeWord() override { return modeWord; }
  uint32_t GetCaptureClock() override { return captureClock; }
  uint32_t GetCurrentFrame() override {
    if (counter.empty()) return 0;
    const uint32_t value = counter[counterAt < counter.size() ? counterAt : counter.size() - 1];
    ++counterAt;
    return value;
  }
  bool WaitForNthFrame(uint32_t frame, uint32_t ms) override {
    if (!paced) waits.emplace_back(frame, ms);
    if (paced) {
      LARGE_INTEGER now{}, frequency{};
      QueryPerformanceCounter(&now);
      QueryPerformanceFrequency(&frequency);
      const uint64_t due = GetFrameTimeInfo(frame);
      const uint64_t at = static_cast<uint64_t>(now.QuadPart);
      if (due > at) Sleep(static_cast<DWORD>((due - at) * 1000 / static_cast<uint64_t>(frequency.QuadPart)) + 1);
    }
    return true;
  }
  uint64_t GetFrameTimeInfo(uint32_t frame) override { return frameTimeBase + frameTimeStep * frame; }
  bool IsVideoRunning() override { return videoRunning.load(); }
  bool GetDetectedReferenceFormat(uint32_t& code) override {
    code = referenceCode;
    return hasReference;
  }
};

}  // namespace videofamilytest
