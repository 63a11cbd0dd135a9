// The second-type pedal's list of messages: one row per message under a
// heading line, each with its pedal-down or pedal-up icon and its hex
// text, the selected row lit. A click on a row selects it, a click on its
// icon also flips its direction; the list then tells its listeners
// (MessageReceived (the list, 0)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "midiconsole/console/MidiMsgEntry.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class P2MsgList : public View, public SimpleMessageProvider {
 public:
  struct Entry {
    MidiMsgEntry message;
    int direction = 0;  // non-zero pedal up, 0 pedal down
  };
  static constexpr float kRowHeight = 20;
  static constexpr float kFirstRow = 20;
  static constexpr float kIconX = 16;

  // Places the list in the parent at the origin, as large as its well.
  void Setup(View& parent, const Point& origin);
  // Appends a copy and selects it.
  void Add(const MidiMsgEntry& message, int direction);
  void RemoveSelected();
  // False without a valid selection.
  bool GetSelected(Entry& out) const;
  // The selected entry becomes this one; false without a selection.
  bool ReplaceSelected(const Entry& entry);
  void Clear();
  size_t Count() const { return fEntries.size(); }
  const Entry& At(size_t index) const { return *fEntries[index]; }
  bool HasSelection() const { return fHasSelection && fSelectedIndex < fEntries.size(); }
  uint32_t GetSelectedIndex() const { return fSelectedIndex; }

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;

 private:
  std::vector<std::unique_ptr<Entry>> fEntries;
  uint32_t fSelectedIndex = 0;
  bool fHasSelection = false;
};

}  // namespace Orvanta
