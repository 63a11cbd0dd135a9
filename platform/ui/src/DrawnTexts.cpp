// The record of drawn texts, unresolved string keys and toolkit control
// listers.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include "platform/ui/drawn_texts.h"

namespace platform::ui {

namespace {

struct Record {
  std::mutex lock;
  int recorders = 0;
  std::vector<DrawnText> texts;
  std::set<std::u16string, std::less<>> unresolved;
  std::vector<std::pair<ControlLister, ContentRedrawer>> listers;
};

Record& R() {
  static Record* record = new Record;
  return *record;
}

std::atomic<bool> gRecording{false};

}  // namespace

DrawingRecorder::DrawingRecorder() {
  std::lock_guard<std::mutex> lock(R().lock);
  if (R().recorders++ == 0) R().texts.clear();
  gRecording = true;
}

DrawingRecorder::~DrawingRecorder() {
  std::lock_guard<std::mutex> lock(R().lock);
  if (--R().recorders == 0) {
    gRecording = false;
    R().texts.clear();
  }
}

std::vector<DrawnText> DrawingRecorder::Texts() const {
  std::lock_guard<std::mutex> lock(R().lock);
  return R().texts;
}

void DrawingRecorder::Clear() {
  std::lock_guard<std::mutex> lock(R().lock);
  R().texts.clear();
}

bool IsRecordingTexts() { return gRecording.load(std::memory_order_relaxed); }

void RecordDrawnText(DrawnText text) {
  std::lock_guard<std::mutex> lock(R().lock);
  if (R().recorders > 0) R().texts.push_back(std::move(text));
}

void NoteUnresolvedStringKey(std::u16string_view key) {
  if (key.empty()) return;
  std::lock_guard<std::mutex> lock(R().lock);
  if (R().unresolved.find(key) == R().unresolved.end()) R().unresolved.emplace(key);
}

bool IsUnresolvedStringKey(std::u16string_view text) {
  std::lock_guard<std::mutex> lock(R().lock);
  return R().unresolved.find(text) != R().unresolved.end();
}

void AddControlLister(ControlLister lister, ContentRedrawer redrawer) {
  std::lock_guard<std::mutex> lock(R().lock);
  auto entry = std::make_pair(lister, redrawer);
  if (std::find(R().listers.begin(), R().listers.end(), entry) == R().listers.end()) R().listers.push_back(entry);
}

void ListToolkitControls(HWND window, std::vector<DrawnControl>& controls) {
  std::vector<std::pair<ControlLister, ContentRedrawer>> listers;
  {
    std::lock_guard<std::mutex> lock(R().lock);
    listers = R().listers;
  }
  for (const auto& [lister, redrawer] : listers)
    if (lister) lister(window, controls);
}

void RedrawToolkitContent(HWND window) {
  std::vector<std::pair<ControlLister, ContentRedrawer>> listers;
  {
    std::lock_guard<std::mutex> lock(R().lock);
    listers = R().listers;
  }
  for (const auto& [lister, redrawer] : listers)
    if (redrawer) redrawer(window);
}

}  // namespace platform::ui
