#include "plugins/premiere/CutList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hosts/premiere/PlaybackRecords.h"
#include "platform/hosts/premiere/PremiereHostRecords.h"
#include "plugins/premiere/DebugTrace.h"

namespace zarn {

namespace ph = premiere_host;

namespace {

constexpr int32_t kSuiteVersion = 2;

struct BasicTable {
  ph::HostFunction fFunctions[ph::kBasicFunctionCount];
};
struct SegmentTable {
  ph::HostFunction fFunctions[ph::kSegmentFunctionCount];
};
struct MemoryTable {
  ph::HostFunction fFunctions[ph::kMemoryManagerFunctionCount];
};

const SegmentTable& Seg(const void* suite) { return *static_cast<const SegmentTable*>(suite); }

template <typename F>
F SegmentFunction(const void* suite, int position) {
  return ph::FunctionAt<F>(Seg(suite), position);
}

const void* Acquire(const void* basic, const char* name) {
  if (!basic) return nullptr;
  const void* suite = nullptr;
  const auto& table = *static_cast<const BasicTable*>(basic);
  if (ph::FunctionAt<ph::AcquireSuiteFunction>(table, ph::kBasicAcquireSuite)(name, kSuiteVersion, &suite) != 0)
    return nullptr;
  return suite;
}

void Release(const void* basic, const char* name) {
  const auto& table = *static_cast<const BasicTable*>(basic);
  ph::FunctionAt<ph::ReleaseSuiteFunction>(table, ph::kBasicReleaseSuite)(name, kSuiteVersion);
}

std::string NodeType(const void* suite, int32_t node) {
  char type[ph::kNodeTypeNameBytes] = {};
  int32_t flags = 0;
  int64_t hashValue = 0;
  SegmentFunction<ph::NodeInfoFunction>(suite, ph::kSegmentNodeInfo)(node, type, &flags, &hashValue);
  type[sizeof(type) - 1] = 0;
  return type;
}

const char* FieldName(int32_t fieldType) {
  switch (fieldType) {
    case 0:
      return "progressive";
    case 1:
      return "upper";
    case 2:
      return "lower";
    default:
      return "unknown";
  }
}

const char* RatingName(int32_t rating) {
  switch (rating) {
    case 0:
      return "RT";
    case 1:
      return "red";
    case 2:
      return "yellow";
    default:
      return "???";
  }
}

}  // namespace

CutList::CutList(const void* basicSuite, Oracle* oracle, int32_t timelineID, MasterCutList* master)
    : fBasicSuite(basicSuite), fOracle(oracle), fTimelineID(timelineID), fMaster(master) {
  fSegmentSuite = Acquire(fBasicSuite, ph::kSegmentSuiteName);
  fMemorySuite = Acquire(fBasicSuite, ph::kMemoryManagerSuiteName);
}

CutList::~CutList() {
  if (fMemorySuite) Release(fBasicSuite, ph::kMemoryManagerSuiteName);
  if (fSegmentSuite) Release(fBasicSuite, ph::kSegmentSuiteName);
}

int32_t CutList::AcquireSegments() {
  int32_t segments = 0;
  SegmentFunction<ph::AcquireSegmentsFunction>(fSegmentSuite, ph::kSegmentAcquireNestedTimeline)(fTimelineID,
                                                                                                   &segments);
  return segments;
}

void CutList::SetKind(Segment& segment, int32_t kind) {
  // Within one classification a stretch one input needs rendered stays so,
  // whatever a later input of the same compositor rates.
  if (segment.kind == kNeedsRender && kind == kYellow) return;
  segment.kind = kind;
}

void CutList::Refresh(int32_t depth) {
  if (!fSegmentSuite || !fMemorySuite) return;
  const int32_t segments = AcquireSegments();
  int32_t count = 0;
  SegmentFunction<ph::SegmentCountFunction>(fSegmentSuite, ph::kSegmentCount)(segments, &count);
  fSegments.resize(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    Segment& segment = fSegments[static_cast<size_t>(i)];
    char hash[ph::kSegmentHashBytes] = {};
    SegmentFunction<ph::SegmentInfoFunction>(fSegmentSuite, ph::kSegmentInfo)(segments, i, &segment.start,
                                                                             &segment.end, &segment.offset, hash);
    hash[sizeof(hash) - 1] = 0;
    if (std::strcmp(hash, segment.hash) != 0) {
      std::memcpy(segment.hash, hash, sizeof(hash));
      int32_t node = 0;
      SegmentFunction<ph::AcquireNodeFunction>(fSegmentSuite, ph::kSegmentAcquireNode)(segments, segment.hash,
                                                                                      &node);
      const std::string type = NodeType(fSegmentSuite, node);
      segment.kind = kRealTime;
      if (type == "RenderableNodeCompositorImpl" || type == "RenderableNodeMulticamImpl")
        ClassifyComposite(segment, node, depth + 2);
      else if (type == "RenderableNodePreviewImpl")
        segment.kind = kRenderedPreview;
      else
        segment.kind = kNeedsRender;
      SegmentFunction<ph::ReleaseNodeFunction>(fSegmentSuite, ph::kSegmentReleaseNode)(node);
    } else if (segment.kind == kNested) {
      // An unchanged nested stretch: its list is carried over, not walked.
      if (CutList* nested = fMaster->TakeNested(segment.nestedID)) nested->KeepNestedAlive(depth + 3);
    }
  }
  SegmentFunction<ph::ReleaseSegmentsFunction>(fSegmentSuite, ph::kSegmentReleaseSegments)(segments);
}

void CutList::KeepNestedAlive(int32_t depth) {
  for (const Segment& segment : fSegments)
    if (segment.kind == kNested)
      if (CutList* nested = fMaster->TakeNested(segment.nestedID)) nested->KeepNestedAlive(depth + 3);
}

void CutList::ClassifyComposite(Segment& segment, int32_t node, int32_t depth) {
  int32_t inputs = 0;
  SegmentFunction<ph::NodeInputCountFunction>(fSegmentSuite, ph::kSegmentNodeInputCount)(node, &inputs);
  for (int32_t j = 0; j < inputs; ++j) {
    int64_t offset = 0;
    int32_t input = 0;
    SegmentFunction<ph::AcquireInputNodeFunction>(fSegmentSuite, ph::kSegmentAcquireInputNode)(node, j, &offset,
                                                                                              &input);
    const bool clip = NodeType(fSegmentSuite, input) == "RenderableNodeClipImpl";
    if (clip) ClassifyClip(segment, input, depth + 1);
    SegmentFunction<ph::ReleaseNodeFunction>(fSegmentSuite, ph::kSegmentReleaseNode)(input);
    if (!clip) {
      SetKind(segment, kNeedsRender);
      return;
    }
  }
}

void CutList::ClassifyClip(Segment& segment, int32_t node, int32_t depth) {
  int32_t operators = 0;
  SegmentFunction<ph::NodeOperatorCountFunction>(fSegmentSuite, ph::kSegmentNodeOperatorCount)(node, &operators);
  if (operators != 0) {
    SetKind(segment, kNeedsRender);
    return;
  }
  int32_t inputs = 0;
  SegmentFunction<ph::NodeInputCountFunction>(fSegmentSuite, ph::kSegmentNodeInputCount)(node, &inputs);
  for (int32_t j = 0; j < inputs; ++j) {
    int64_t offset = 0;
    int32_t input = 0;
    SegmentFunction<ph::AcquireInputNodeFunction>(fSegmentSuite, ph::kSegmentAcquireInputNode)(node, j, &offset,
                                                                                              &input);
    const std::string type = NodeType(fSegmentSuite, input);
    if (type == "RenderableNodeMediaImpl")
      ClassifyMedia(segment, input, depth + 1);
    else
      DebugTrace("%*sUnexpected type %s", static_cast<int>(depth), "", type.c_str());
    SegmentFunction<ph::ReleaseNodeFunction>(fSegmentSuite, ph::kSegmentReleaseNode)(input);
  }
}

bool CutList::ReadPropertyText(int32_t node, const char* name, std::string& value) {
  char* text = nullptr;
  if (SegmentFunction<ph::NodePropertyFunction>(fSegmentSuite, ph::kSegmentNodeProperty)(node, name, &text) != 0)
    return false;
  value = text ? text : "";
  // Every text the segment suite hands out goes back through the memory
  // suite, read or not.
  if (text)
    ph::FunctionAt<ph::DisposeTextFunction>(*static_cast<const MemoryTable*>(fMemorySuite),
                                            ph::kMemoryManagerDisposeText)(text);
  return true;
}

bool CutList::ReadProperty(int32_t node, const char* name, double& value) {
  std::string text;
  if (!ReadPropertyText(node, name, text)) return false;
  value = std::strtod(text.c_str(), nullptr);
  return true;
}

bool CutList::ReadProperty(int32_t node, const char* name, int64_t& value) {
  std::string text;
  if (!ReadPropertyText(node, name, text)) return false;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

void CutList::ClassifyMedia(Segment& segment, int32_t node, int32_t depth) {
  int64_t nestedID = 0;
  if (ReadProperty(node, "MediaNode::NestedSequenceTimelineID", nestedID) ||
      ReadProperty(node, "MediaNode::SelectedMulticamTrackTimelineID", nestedID)) {
    SetKind(segment, kNested);
    segment.nestedID = static_cast<int32_t>(nestedID);
    if (CutList* nested = fMaster->TakeNested(segment.nestedID)) nested->Refresh(depth + 1);
    return;
  }
  int64_t offline = 0;
  if (ReadProperty(node, "MediaNode::MediaIsOffline", offline) && offline != 0) return;

  int64_t subtype = 0, fieldType = 0, width = 0, height = 0, aspectNum = 0, aspectDen = 0, frameDuration = 0;
  double speedValue = 0;
  if (!ReadProperty(node, "MediaNode::StreamFrameVidSubType", subtype) ||
      !ReadProperty(node, "MediaNode::StreamFieldType", fieldType) ||
      !ReadProperty(node, "MediaNode::StreamFrameWidth", width) ||
      !ReadProperty(node, "MediaNode::StreamFrameHeight", height) ||
      !ReadProperty(node, "MediaNode::StreamPixelAspectRatioNum", aspectNum) ||
      !ReadProperty(node, "MediaNode::StreamPixelAspectRatioDen", aspectDen) ||
      !ReadProperty(node, "MediaNode::StreamFrameRate", frameDuration) ||
      !ReadProperty(node, "MediaNode::ClipSpeed", speedValue)) {
    SetKind(segment, kNeedsRender);
    return;
  }
  const float speed = static_cast<float>(speedValue);
  if (speed < 0.99f || speed > 1.0f) {
    SetKind(segment, kNeedsRender);
    return;
  }
  const uint32_t code = static_cast<uint32_t>(subtype);
  const int32_t rating =
      fOracle ? fOracle->RateStream(code, static_cast<int32_t>(fieldType), static_cast<int32_t>(width),
                                    static_cast<int32_t>(height), static_cast<int32_t>(aspectNum),
                                    static_cast<int32_t>(aspectDen), frameDuration)
              : 1;
  const double fps = frameDuration > 0 ? static_cast<double>(kTicksPerSecond) / static_cast<double>(frameDuration) : 0;
  DebugTrace("%*sSubtype %c%c%c%c %s %dx%d (%d,%d) %.3f: %s", static_cast<int>(depth), "",
        static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
        static_cast<char>(code), FieldName(static_cast<int32_t>(fieldType)), static_cast<int>(width),
        static_cast<int>(height), static_cast<int>(aspectNum), static_cast<int>(aspectDen), fps,
        RatingName(rating));
  if (rating == 1)
    SetKind(segment, kNeedsRender);
  else if (rating == 2)
    SetKind(segment, kYellow);
}

void CutList::Lookup(int64_t time, int64_t& nextBoundary, int32_t& answer, int32_t depth) {
  auto found = std::upper_bound(fSegments.begin(), fSegments.end(), time,
                                [](int64_t t, const Segment& segment) { return t < segment.end; });
  if (found == fSegments.end()) {
    nextBoundary = kNoBoundary;
    answer = 0;
    return;
  }
  if (found->start > time) {
    nextBoundary = found->start;
    answer = 0;
    return;
  }
  nextBoundary = found->end;
  switch (found->kind) {
    case kRealTime:
      answer = 0;
      break;
    case kYellow:
      answer = 2;
      break;
    case kNested: {
      CutList* nested = fMaster->FindNested(found->nestedID);
      if (!nested) {
        answer = 1;
        break;
      }
      const int64_t shift = found->start - found->offset;
      int64_t nestedBoundary = 0;
      nested->Lookup(time - shift, nestedBoundary, answer, depth + 1);
      // The nested list knows nothing of the outer stretch's end, and its
      // far-away boundary plus the shift must not overflow.
      if (nestedBoundary < found->end - shift) nextBoundary = nestedBoundary + shift;
      break;
    }
    default:
      answer = 1;
      break;
  }
}

MasterCutList::MasterCutList(const void* basicSuite, Oracle* oracle, int32_t timelineID)
    : CutList(basicSuite, oracle, timelineID, this) {}

MasterCutList::~MasterCutList() {
  fNested.clear();
  fPreviousNested.clear();
}

// The played sequence's own segments come through function 1, nested ones
// through function 2.
int32_t MasterCutList::AcquireSegments() {
  int32_t segments = 0;
  SegmentFunction<ph::AcquireSegmentsFunction>(fSegmentSuite, ph::kSegmentAcquireTimeline)(fTimelineID, &segments);
  return segments;
}

void MasterCutList::Update() {
  fNested.swap(fPreviousNested);
  Refresh(0);
  fPreviousNested.clear();
}

CutList* MasterCutList::FindNested(int32_t timelineID) {
  auto found = std::lower_bound(fNested.begin(), fNested.end(), timelineID,
                                [](const std::unique_ptr<CutList>& list, int32_t id) { return list->fTimelineID < id; });
  return found != fNested.end() && (*found)->fTimelineID == timelineID ? found->get() : nullptr;
}

CutList* MasterCutList::TakeNested(int32_t timelineID) {
  if (FindNested(timelineID)) return nullptr;
  std::unique_ptr<CutList> list;
  auto previous = std::find_if(fPreviousNested.begin(), fPreviousNested.end(),
                               [timelineID](const std::unique_ptr<CutList>& l) { return l->fTimelineID == timelineID; });
  if (previous != fPreviousNested.end()) {
    list = std::move(*previous);
    fPreviousNested.erase(previous);
  } else {
    list = std::make_unique<CutList>(fBasicSuite, fOracle, timelineID, this);
  }
  CutList* taken = list.get();
  auto at = std::lower_bound(fNested.begin(), fNested.end(), timelineID,
                             [](const std::unique_ptr<CutList>& l, int32_t id) { return l->fTimelineID < id; });
  fNested.insert(at, std::move(list));
  return taken;
}

}  // namespace zarn
