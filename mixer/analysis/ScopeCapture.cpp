// The scope captures of FFTProcessor: channel choice, trigger search,
// stabilisation against the previous picture and the copy of the segment.
#include "mixer/analysis/ScopeCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/dsp/Dsp.h"

namespace analysis {

namespace {

struct CaptureSources {
  const float* displayA = nullptr;
  const float* displayB = nullptr;
  float* destinationA = nullptr;  // where display source A lands
  float* destinationB = nullptr;
  const float* triggerA = nullptr;
  const float* triggerB = nullptr;
};

bool TriggerAt(const float* v, int64_t a, const TriggerSettings& trigger) {
  const float x0 = v[a];
  const float x1 = v[a + 1];
  const float level = trigger.level;
  const bool up = trigger.rising;
  const bool down = trigger.falling;
  if (!up && !down) return false;
  if (trigger.type == 0) {
    const bool rises = x0 < level && level <= x1;
    const bool falls = x0 >= level && level > x1;
    return (up && rises) || (down && falls);
  }
  if (trigger.type == 1) {
    const bool beyond = level >= 0.0f ? x0 >= level : x0 < level;
    if (!beyond) return false;
    if (up && down) return true;
    return up ? x0 <= x1 : x0 > x1;
  }
  const float m = std::fabs(level);
  const bool rises = (x0 < m && m <= x1) || (x0 < -m && -m <= x1);
  const bool falls = (x0 >= m && m > x1) || (x0 >= -m && -m > x1);
  return (up && rises) || (down && falls);
}

}  // namespace

// Chooses the display and trigger rings of a selection.
static CaptureSources ChooseSources(const FFTProcessor& p, const ScopeCapture& capture,
                                    const ScopeChannelSelection& selection, const TriggerSettings* trigger) {
  CaptureSources s;
  if (selection.mode == 1 || selection.mode == 2) {
    const float* ring = selection.mode == 1 ? p.ringSum : p.ringDifference;
    s.displayA = ring;
    s.destinationA = capture.dstA;
    s.triggerA = ring;
    return s;
  }
  if (selection.showLeft && selection.showRight) {
    s.displayA = p.ringLeft;
    s.destinationA = capture.dstA;
    s.displayB = p.ringRight;
    s.destinationB = capture.dstB;
  } else if (selection.showLeft) {
    s.displayA = p.ringLeft;
    s.destinationA = capture.dstA;
  } else if (selection.showRight) {
    s.displayA = p.ringRight;
    s.destinationA = capture.dstB;
  }
  if (trigger) {
    if (trigger->onLeft && trigger->onRight) {
      s.triggerA = p.ringLeft;
      s.triggerB = p.ringRight;
    } else if (trigger->onLeft) {
      s.triggerA = p.ringLeft;
    } else if (trigger->onRight) {
      s.triggerA = p.ringRight;
    }
  }
  return s;
}

bool FFTProcessor::FindFirstTrigger(const float* ring, uint32_t from, uint32_t to, const TriggerSettings& trigger,
                                    uint32_t& next) const {
  const int64_t end = std::min<int64_t>(to, writePos);
  for (int64_t a = from; a + 1 < end; ++a) {
    if (TriggerAt(ring, a, trigger)) {
      next = static_cast<uint32_t>(a + 1);
      return true;
    }
  }
  return false;
}

uint32_t FFTProcessor::FindAllTriggers(const float* ring, uint32_t from, uint32_t to,
                                       const TriggerSettings& trigger, int32_t* out) const {
  const int64_t end = std::min<int64_t>(to, writePos);
  uint32_t count = 0;
  for (int64_t a = from; a + 1 < end && count < ScopeCapture::kTriggerCapacity; ++a) {
    if (TriggerAt(ring, a, trigger)) out[count++] = static_cast<int32_t>(a + 1);
  }
  return count;
}

namespace {

// Squared difference of the reference and `source` at ring position p over
// refLength frames; false when the compared frames leave the ring's history.
bool SquaredError(ScopeCapture& capture, const float* reference, const float* source, int64_t p, uint32_t held,
                  float* scratch, float& error) {
  const int32_t n = static_cast<int32_t>(capture.refLength);
  if (p < 0 || p + n > static_cast<int64_t>(held)) return false;
  DspSub(source + p, reference + capture.refOffset, scratch, n);
  DspDotProduct(scratch, scratch, n, &error);
  return true;
}

bool CanCompare(const ScopeCapture& capture) {
  return capture.refA && capture.refLength >= 1 && capture.refLength <= ScopeCapture::kScratchLength;
}

}  // namespace

bool FFTProcessor::AlignToReference(ScopeCapture& capture, StabilizeMethod method, const float* sourceA,
                                    const float* sourceB, int64_t searchStart, uint32_t candidateSpan,
                                    int64_t& bestIndex, const float*& bestChannel) const {
  bestIndex = static_cast<int64_t>(writePos) - capture.length;
  bestChannel = sourceA;
  if (!sourceA || !CanCompare(capture)) return true;
  if (candidateSpan <= capture.refLength) return true;
  const uint32_t candidates = candidateSpan - capture.refLength;
  const bool withB = sourceB && capture.refB;
  if (method == kStabilizeLeastSquares) {
    float best = 4096.0f;
    for (uint32_t i = 0; i < candidates; ++i) {
      const int64_t p = searchStart + i;
      float e = 0.0f, eB = 0.0f;
      if (!SquaredError(capture, capture.refA, sourceA, p, writePos, capture.scratchA, e)) continue;
      if (withB) {
        SquaredError(capture, capture.refB, sourceB, p, writePos, capture.scratchB, eB);
        e += eB;
      }
      if (e < best) {
        best = e;
        bestIndex = p;
      }
    }
  } else if (method == kStabilizeCrossCorrelation) {
    const int32_t lags = static_cast<int32_t>(std::min<uint32_t>(candidates, ScopeCapture::kScratchLength));
    if (searchStart < 0 || searchStart + candidateSpan > writePos) return true;
    const int32_t refLength = static_cast<int32_t>(capture.refLength);
    const int32_t span = static_cast<int32_t>(candidateSpan);
    DspCrossCorr(capture.refA + capture.refOffset, refLength, sourceA + searchStart, span, capture.scratchA, lags, 0);
    if (withB) {
      DspCrossCorr(capture.refB + capture.refOffset, refLength, sourceB + searchStart, span, capture.scratchB, lags,
                   0);
      DspAdd(capture.scratchA, capture.scratchB, capture.scratchA, lags);
    }
    float best = 0.0f;
    int32_t j = 0;
    DspMaxIndex(capture.scratchA, lags, &best, &j);
    if (best >= -4096.0f) bestIndex = searchStart + j;
  }
  return true;
}

bool FFTProcessor::AlignTriggersToReference(ScopeCapture& capture, StabilizeMethod method, const float* triggerA,
                                            const float* triggerB, int64_t searchStart, int64_t referenceStart,
                                            uint32_t compareSpan, int64_t& bestIndex,
                                            const float*& bestChannel) const {
  bestIndex = referenceStart + capture.searchLength;
  bestChannel = triggerA;
  if (!triggerA || !CanCompare(capture)) return true;
  const bool withB = triggerB && capture.refB;
  const uint32_t counts[2] = {std::min(capture.triggerCountA, ScopeCapture::kTriggerCapacity),
                              std::min(capture.triggerCountB, ScopeCapture::kTriggerCapacity)};
  const int32_t* lists[2] = {capture.triggersA, capture.triggersB};
  const int64_t shift = static_cast<int64_t>(capture.referencePosition) - capture.triggerPosition;
  if (method == kStabilizeLeastSquares) {
    float best = 4096.0f;
    for (int list = 0; list < 2; ++list) {
      for (uint32_t i = 0; i < counts[list]; ++i) {
        const int64_t p = lists[list][i] + shift;
        float e = 0.0f, eB = 0.0f;
        if (!SquaredError(capture, capture.refA, triggerA, p, writePos, capture.scratchA, e)) continue;
        if (withB) {
          SquaredError(capture, capture.refB, triggerB, p, writePos, capture.scratchB, eB);
          e += eB;
        }
        if (e < best) {
          best = e;
          bestIndex = p;
          bestChannel = list == 0 ? triggerA : triggerB;
        }
      }
    }
  } else if (method == kStabilizeCrossCorrelation) {
    const uint32_t lags = std::min(capture.searchLength, ScopeCapture::kScratchLength);
    if (lags == 0 || referenceStart < 0 || referenceStart + compareSpan > writePos) return true;
    const int32_t refLength = static_cast<int32_t>(capture.refLength);
    const int32_t span = static_cast<int32_t>(compareSpan);
    DspCrossCorr(capture.refA + capture.refOffset, refLength, triggerA + referenceStart, span, capture.scratchA,
                 static_cast<int32_t>(lags), 0);
    if (withB) {
      DspCrossCorr(capture.refB + capture.refOffset, refLength, triggerB + referenceStart, span, capture.scratchB,
                   static_cast<int32_t>(lags), 0);
      DspAdd(capture.scratchA, capture.scratchB, capture.scratchA, static_cast<int32_t>(lags));
    }
    float best = -4096.0f;
    for (int list = 0; list < 2; ++list) {
      for (uint32_t i = 0; i < counts[list]; ++i) {
        const int64_t t = lists[list][i];
        const int64_t lag = t - searchStart;
        if (lag < 0 || lag >= static_cast<int64_t>(lags)) continue;
        if (capture.scratchA[lag] >= best) {
          best = capture.scratchA[lag];
          bestIndex = t + shift;
          bestChannel = list == 0 ? triggerA : triggerB;
        }
      }
    }
  }
  return true;
}

namespace {

// Copies the segment [start, start + length) of the display sources.
void CopySegment(ScopeCapture& capture, const CaptureSources& s, int64_t start, uint32_t held) {
  const int32_t n = static_cast<int32_t>(capture.length);
  if (n > 0) {
    if (s.destinationA) DspCopy(s.displayA + start, s.destinationA + capture.dstOffset, n);
    if (s.displayB && s.destinationB) DspCopy(s.displayB + start, s.destinationB + capture.dstOffset, n);
  }
  capture.outStart = static_cast<int32_t>(start);
  capture.outFramesAfter = static_cast<int32_t>(static_cast<int64_t>(held) - start - capture.length);
}

// The reference is the start of the segment just chosen; it never reads past
// the frames the ring holds.
void RenewReference(ScopeCapture& capture, const CaptureSources& s, int64_t from, uint32_t held) {
  if (from < 0 || from >= static_cast<int64_t>(held)) return;
  const int64_t available = static_cast<int64_t>(held) - from;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(ScopeCapture::kReferenceCopy, available));
  if (capture.refA) DspCopy(s.displayA + from, capture.refA + capture.refOffset, n);
  if (s.displayB && capture.refB) DspCopy(s.displayB + from, capture.refB + capture.refOffset, n);
}

bool SegmentInside(int64_t start, uint32_t length, uint32_t held) {
  return start >= 0 && start + static_cast<int64_t>(length) <= static_cast<int64_t>(held);
}

}  // namespace

bool FFTProcessor::CaptureTriggered(ScopeCapture& capture, const ScopeChannelSelection& selection,
                                    const TriggerSettings& trigger, StabilizeMethod method) {
  const CaptureSources s = ChooseSources(*this, capture, selection, &trigger);
  const int64_t W = writePos;
  const int64_t len = capture.length;
  const int64_t P = capture.triggerPosition;
  const int64_t Q = capture.referencePosition;
  const int64_t S = capture.searchLength;
  const int64_t C = capture.candidateSpan;
  const int64_t RL = capture.refLength;
  const bool stabilise = method == kStabilizeLeastSquares || method == kStabilizeCrossCorrelation;
  if (!s.displayA) return false;
  int64_t start = 0;

  if (trigger.mode == 0 && !stabilise) {
    if (W <= len) return false;
    start = W - len;
  } else if (trigger.mode == 0) {
    const int64_t span = C + std::max(len, Q) - std::min<int64_t>(Q, 0);
    if (W <= span) return false;
    const int64_t searchStart = W - span + Q;
    int64_t best = 0;
    const float* channel = nullptr;
    AlignToReference(capture, method, s.displayA, s.displayB, searchStart, capture.candidateSpan, best, channel);
    start = best - Q;
    if (!SegmentInside(start, capture.length, writePos)) return false;
    RenewReference(capture, s, best, writePos);
  } else if (!stabilise) {
    const int64_t span = std::max(S + len, S + P) - std::min<int64_t>(P, 0);
    if (W <= span) return false;
    if (!s.triggerA) return false;
    const int64_t searchStart = W - span + P;
    const uint32_t from = static_cast<uint32_t>(std::max<int64_t>(searchStart, 0));
    const uint32_t to = static_cast<uint32_t>(std::max<int64_t>(searchStart + S, 0));
    uint32_t pointA = 0, pointB = 0;
    const bool foundA = FindFirstTrigger(s.triggerA, from, to, trigger, pointA);
    const bool foundB = s.triggerB && FindFirstTrigger(s.triggerB, from, to, trigger, pointB);
    if (foundA && foundB) {
      start = static_cast<int64_t>(pointB <= pointA ? pointB : pointA) - P;
    } else if (foundA || foundB) {
      start = static_cast<int64_t>(foundA ? pointA : pointB) - P;
    } else if (trigger.mode == 1 || trigger.forceCapture) {
      start = W - len;
    } else {
      return false;
    }
  } else {
    const int64_t span =
        std::max({P + S, RL + S + Q, len + RL + S}) - std::min<int64_t>({P, Q, 0});
    if (W <= span) return false;
    if (!s.triggerA) return false;
    const int64_t searchStart = W - span + P;
    const uint32_t from = static_cast<uint32_t>(std::max<int64_t>(searchStart, 0));
    const uint32_t to = static_cast<uint32_t>(std::max<int64_t>(searchStart + S, 0));
    capture.triggerCountA = FindAllTriggers(s.triggerA, from, to, trigger, capture.triggersA);
    capture.triggerCountB = s.triggerB ? FindAllTriggers(s.triggerB, from, to, trigger, capture.triggersB) : 0;
    if (capture.triggerCountA == 0 && capture.triggerCountB == 0 && trigger.mode != 1 && !trigger.forceCapture)
      return false;
    const int64_t referenceStart = searchStart - P + Q;
    int64_t best = 0;
    const float* channel = nullptr;
    AlignTriggersToReference(capture, method, s.triggerA, s.triggerB, searchStart, referenceStart,
                             static_cast<uint32_t>(RL + S), best, channel);
    start = best - Q;
    if (!SegmentInside(start, capture.length, writePos)) return false;
    RenewReference(capture, s, best, writePos);
  }
  if (!SegmentInside(start, capture.length, writePos)) return false;
  CopySegment(capture, s, start, writePos);
  return true;
}

bool FFTProcessor::CaptureLatest(ScopeCapture& capture, const ScopeChannelSelection& selection,
                                 uint32_t framesBack) {
  const CaptureSources s = ChooseSources(*this, capture, selection, nullptr);
  if (!s.displayA) return false;
  const int64_t start = static_cast<int64_t>(writePos) - framesBack;
  if (!SegmentInside(start, capture.length, writePos)) return false;
  CopySegment(capture, s, start, writePos);
  return true;
}

}  // namespace analysis
