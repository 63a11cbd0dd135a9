// Which stretches of the played sequence the player can send to the
// device straight from their media, and which the editor must render:
// the editor's description of the sequence as video segments, each
// classified by its render tree and media, nested sequences and multicam
// tracks followed into lists of their own. A refresh classifies only the
// segments whose hash changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarn {

class MasterCutList;

class CutList {
 public:
  // Rates a media stream: 0 real time, 1 needs rendering, 2 yellow.
  class Oracle {
   public:
    virtual int32_t RateStream(uint32_t subtype, int32_t fieldType, int32_t width, int32_t height,
                               int32_t aspectNum, int32_t aspectDen, int64_t frameDuration) = 0;

   protected:
    ~Oracle() = default;
  };

  enum Kind : int32_t {
    kUnclassified = 0,
    kRealTime = 1,
    kYellow = 2,
    kNeedsRender = 3,
    kRenderedPreview = 4,
    kNested = 5,
  };

  struct Segment {
    int32_t kind = kUnclassified;
    char hash[37] = {};
    int64_t start = 0;
    int64_t end = 0;
    int64_t offset = 0;
    int32_t nestedID = 0;
  };

  // The editor's time: ticks per second, and the boundary answered past
  // the last segment (100 hours).
  static constexpr int64_t kTicksPerSecond = 254016000000LL;
  static constexpr int64_t kNoBoundary = 91445760000000000LL;

  // Acquires the segment and memory suites through the basic suite.
  CutList(const void* basicSuite, Oracle* oracle, int32_t timelineID, MasterCutList* master);
  // Releases the memory suite, then the segment suite.
  virtual ~CutList();
  CutList(const CutList&) = delete;
  CutList& operator=(const CutList&) = delete;

  // The editor's segments ID of this timeline's segments.
  virtual int32_t AcquireSegments();

  // Whether `time` can play in real time (0), needs rendering (1) or is
  // yellow (2), and the time of the next change.
  void Lookup(int64_t time, int64_t& nextBoundary, int32_t& answer, int32_t depth = 0);

  int32_t GetTimelineID() const { return fTimelineID; }
  const std::vector<Segment>& GetSegments() const { return fSegments; }

 protected:
  friend class MasterCutList;
  void Refresh(int32_t depth);
  void KeepNestedAlive(int32_t depth);
  void ClassifyComposite(Segment& segment, int32_t node, int32_t depth);
  void ClassifyClip(Segment& segment, int32_t node, int32_t depth);
  void ClassifyMedia(Segment& segment, int32_t node, int32_t depth);
  // A node's property parsed as a number; false when the node lacks it.
  bool ReadPropertyText(int32_t node, const char* name, std::string& value);
  bool ReadProperty(int32_t node, const char* name, double& value);
  bool ReadProperty(int32_t node, const char* name, int64_t& value);
  static void SetKind(Segment& segment, int32_t kind);

  const void* fBasicSuite;
  const void* fSegmentSuite = nullptr;
  const void* fMemorySuite = nullptr;
  Oracle* fOracle;
  int32_t fTimelineID;
  std::vector<Segment> fSegments;
  MasterCutList* fMaster;
};
static_assert(sizeof(CutList::Segment) == 80);

class MasterCutList : public CutList {
 public:
  MasterCutList(const void* basicSuite, Oracle* oracle, int32_t timelineID);
  ~MasterCutList() override;
  int32_t AcquireSegments() override;

  // Refreshes the list and every nested list it reaches; lists no segment
  // reaches any more are deleted.
  void Update();

  // The nested list of a timeline taken in this refresh, or none.
  CutList* FindNested(int32_t timelineID);
  size_t NestedCount() const { return fNested.size(); }

 private:
  friend class CutList;
  // The list of a timeline for this refresh: none when this refresh took it
  // already (a timeline used twice is walked once), else the previous
  // refresh's list or a new one.
  CutList* TakeNested(int32_t timelineID);

  std::vector<std::unique_ptr<CutList>> fNested;
  std::vector<std::unique_ptr<CutList>> fPreviousNested;
};

}  // namespace zarn
