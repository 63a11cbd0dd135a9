#include "surface/config/ConfigDlg.h"

#include <cctype>

#include "platform/winmm/mmsystem.h"
#include "surface/SurfaceList.h"

const char* ConfigDlg::TypeName(uint32_t type) {
  switch (type) {
    case 16: return "HUI";
    case 20: return "Mackie Control";
    case 21: return "Mackie Control Exp";
    case 32: return "SAC-2K";
    default: return "Unknown";
  }
}

uint32_t ConfigDlg::FreeGroupPosition(uint32_t position, uint32_t group, size_t index) const {
  for (bool taken = true; taken;) {
    taken = false;
    for (size_t i = 0; i < fList.size(); ++i)
      if (i != index && fList[i].fGroupID == group && fList[i].fGroupPos == position) {
        ++position;
        taken = true;
        break;
      }
  }
  return position;
}

void ConfigDlg::OnInitDialog() {
  fList = SurfaceList::ReadSurfaceList();
  for (size_t i = 0; i < fList.size(); ++i)
    fList[i].fGroupPos = FreeGroupPosition(fList[i].fGroupPos, fList[i].fGroupID, i);
  RefreshControls();
}

void ConfigDlg::RefreshControls() {
  if (fList.empty()) fCurrent = kUnresolvedPort;
  else if (fCurrent >= fList.size()) fCurrent = 0;

  fSurfaceList.Clear();
  if (fList.empty()) {
    fSurfaceList.Add("None", kUnresolvedPort);
    fSurfaceList.selection = 0;
  } else {
    for (size_t i = 0; i < fList.size(); ++i) fSurfaceList.Add(TypeName(fList[i].fType), static_cast<uint32_t>(i));
    fSurfaceList.selection = static_cast<int>(fCurrent);
  }

  fMidiInList.Clear();
  fMidiOutList.Clear();
  fInCount = midiInGetNumDevs();
  fOutCount = midiOutGetNumDevs();
  if (fInCount == 0) fMidiInList.Add("No inputs available", kUnresolvedPort);
  for (uint32_t i = 0; i < fInCount; ++i) {
    char name[256] = {};
    SurfaceList::MidiInName(i, name, sizeof(name));
    fMidiInList.Add(name, i);
  }
  if (fOutCount == 0) fMidiOutList.Add("No outputs available", kUnresolvedPort);
  for (uint32_t i = 0; i < fOutCount; ++i) {
    char name[256] = {};
    SurfaceList::MidiOutName(i, name, sizeof(name));
    fMidiOutList.Add(name, i);
  }
  if (fCurrent == kUnresolvedPort) {
    fMidiInList.selection = 0;
    fMidiOutList.selection = 0;
  } else {
    const SurfaceEntry& s = fList[fCurrent];
    fMidiInList.selection = s.fMidiIn < fInCount ? static_cast<int>(s.fMidiIn) : 0;
    fMidiOutList.selection = s.fMidiOut < fOutCount ? static_cast<int>(s.fMidiOut) : 0;
    fGroup = s.fGroupID;
    fPosition = s.fGroupPos;
  }
  fGroupText = std::to_string(fGroup);
  fPositionText = std::to_string(fPosition);
  if (fRefreshed) fRefreshed();
}

bool ConfigDlg::ParseValue(const std::string& text, uint32_t* value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size()) return false;
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    if (v > 999) return false;
  }
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (digits == 0 || i != text.size()) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

void ConfigDlg::BindWindow(EditReader reader, std::function<void()> refreshed) {
  fReader = std::move(reader);
  fRefreshed = std::move(refreshed);
}

bool ConfigDlg::ReadEdits() {
  uint32_t group = 0, position = 0;
  if (fReader) {
    if (!fReader(&group, &position)) return false;
  } else if (!ParseValue(fGroupText, &group) || !ParseValue(fPositionText, &position)) {
    fMessage = "Please enter an integer between 0 and 999.";
    return false;
  }
  fGroup = group;
  fPosition = position;
  return true;
}

std::string ConfigDlg::TakeMessage() {
  std::string message = std::move(fMessage);
  fMessage.clear();
  return message;
}

void ConfigDlg::OnSurfaceSelected(int item) {
  if (fList.empty()) return;
  ReadEdits();
  if (item >= 0 && static_cast<size_t>(item) < fList.size()) fCurrent = static_cast<uint32_t>(item);
  RefreshControls();
}

void ConfigDlg::OnMidiInSelected(int item) {
  if (fCurrent == kUnresolvedPort) return;
  fList[fCurrent].fMidiIn = item < 0 ? 0 : static_cast<uint32_t>(item);
  RefreshControls();
}

void ConfigDlg::OnMidiOutSelected(int item) {
  if (fCurrent == kUnresolvedPort) return;
  fList[fCurrent].fMidiOut = item < 0 ? 0 : static_cast<uint32_t>(item);
  RefreshControls();
}

void ConfigDlg::OnGroupChanged(const std::string& text) {
  fGroupText = text;
  if (fCurrent == kUnresolvedPort) return;
  // A refused value keeps the surface as it was.
  if (!ReadEdits()) return;
  SurfaceEntry& s = fList[fCurrent];
  s.fGroupID = fGroup;
  s.fGroupPos = FreeGroupPosition(s.fGroupPos, fGroup, fCurrent);
  RefreshControls();
}

void ConfigDlg::OnPositionChanged(const std::string& text) {
  fPositionText = text;
  if (fCurrent == kUnresolvedPort) return;
  if (!ReadEdits()) return;
  SurfaceEntry& s = fList[fCurrent];
  s.fGroupPos = FreeGroupPosition(fPosition, s.fGroupID, fCurrent);
  RefreshControls();
}

void ConfigDlg::OnCreate(uint32_t type) {
  SurfaceEntry entry{0, 0, type, 0, 0};
  entry.fGroupPos = FreeGroupPosition(0, 0, fList.size());
  fList.push_back(entry);
  fCurrent = static_cast<uint32_t>(fList.size() - 1);
  RefreshControls();
}

void ConfigDlg::OnRemove() {
  if (fList.empty()) return;
  if (fCurrent < fList.size()) fList.erase(fList.begin() + fCurrent);
  fCurrent = 0;
  RefreshControls();
}

void ConfigDlg::OnTimer() {
  if (midiInGetNumDevs() != fInCount || midiOutGetNumDevs() != fOutCount) RefreshControls();
}

void ConfigDlg::OnOK() { SurfaceList::WriteSurfaceList(fList); }

void NewSurfaceChoice::OnInitDialog() {
  list.Clear();
  list.Add("HUI", 16);
  list.Add("Mackie Control", 20);
  list.Add("Mackie Control Exp", 21);
  list.Add("SAC-2K", 32);
  list.selection = 0;
  type = 16;
}

void NewSurfaceChoice::OnSelected(int item) {
  if (item < 0 || static_cast<size_t>(item) >= list.data.size()) return;
  list.selection = item;
  type = list.data[static_cast<size_t>(item)];
}
