// The surface configuration dialog's behaviour: the surface list, the port
// lists, the group and position edits and their checks, the new-surface
// choice, the 5-second port refresh and OK writing the registry list. The
// controls are plain lists and texts here; the dialog window binds them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "surface/SurfaceEntry.h"

class ConfigDlg {
 public:
  // Control IDs of dialog 102.
  enum : int {
    kOK = 1,
    kCancel = 2,
    kRemove = 3,
    kCreate = 4,
    kHelp = 9,
    kGroupEdit = 1003,
    kMidiInList = 1004,
    kMidiOutList = 1005,
    kSurfaceList = 1006,
    kPositionEdit = 1007,
  };
  static constexpr uint32_t kTimerMs = 5000;

  // A drop-down list: its item texts and item data, and the selection.
  struct ComboList {
    std::vector<std::string> items;
    std::vector<uint32_t> data;
    int selection = -1;
    void Clear() {
      items.clear();
      data.clear();
      selection = -1;
    }
    void Add(std::string text, uint32_t value) {
      items.push_back(std::move(text));
      data.push_back(value);
    }
  };

  static const char* TypeName(uint32_t type);

  // Dialog start: reads the list, makes positions unique, fills the controls.
  void OnInitDialog();
  void OnSurfaceSelected(int item);
  void OnMidiInSelected(int item);
  void OnMidiOutSelected(int item);
  // The user typed into an edit (the text as it now stands).
  void OnGroupChanged(const std::string& text);
  void OnPositionChanged(const std::string& text);
  // Button 4 after the new-surface dialog answered OK with `type`.
  void OnCreate(uint32_t type);
  void OnRemove();
  void OnTimer();
  void OnOK();

  uint32_t FreeGroupPosition(uint32_t position, uint32_t group, size_t index) const;
  void RefreshControls();

  const ComboList& Surfaces() const { return fSurfaceList; }
  const ComboList& MidiIns() const { return fMidiInList; }
  const ComboList& MidiOuts() const { return fMidiOutList; }
  const std::string& GroupText() const { return fGroupText; }
  const std::string& PositionText() const { return fPositionText; }
  uint32_t GroupValue() const { return fGroup; }
  uint32_t PositionValue() const { return fPosition; }
  const std::vector<SurfaceEntry>& List() const { return fList; }
  uint32_t Current() const { return fCurrent; }
  // The data-exchange message of the last refused edit, then cleared.
  std::string TakeMessage();

  // The dialog window's part: reading and checking both edits by its data
  // exchange (false when it refused one, having said why), and showing the
  // lists and values after each refresh. Without them the texts given to
  // the handlers are checked here.
  using EditReader = std::function<bool(uint32_t* group, uint32_t* position)>;
  void BindWindow(EditReader reader, std::function<void()> refreshed);

 private:
  // Reads both edits; false (with the message) when one is not 0 to 999.
  bool ReadEdits();
  static bool ParseValue(const std::string& text, uint32_t* value);

  ComboList fSurfaceList, fMidiInList, fMidiOutList;
  std::string fGroupText = "0", fPositionText = "0";
  uint32_t fGroup = 0, fPosition = 0;
  std::vector<SurfaceEntry> fList;
  uint32_t fCurrent = kUnresolvedPort;
  uint32_t fInCount = 0, fOutCount = 0;
  std::string fMessage;
  EditReader fReader;
  std::function<void()> fRefreshed;
};

// The choice of dialog 130: the four surface types with their numbers.
struct NewSurfaceChoice {
  ConfigDlg::ComboList list;
  uint32_t type = 16;
  void OnInitDialog();
  void OnSelected(int item);
};
