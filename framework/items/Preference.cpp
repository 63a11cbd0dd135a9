#include "framework/items/Preference.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "framework/core/FileSpecification.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/UStringItem.h"
#include "platform/win32/files.h"

namespace Orvanta {

namespace {

struct PreferenceState {
  std::shared_ptr<ContainerItem> fTree;
  bool fDirty = false;
  // The file's bytes as they were loaded, whether the tree read from them
  // writes them back as they were, and whether they were kept aside.
  std::string fLoadedBytes;
  bool fWritesBack = true;
  bool fKeptAside = false;
};

PreferenceState& State() {
  static PreferenceState state;
  return state;
}

// ZARN\<application>\Preferences.xml in the local application data; both
// folders are made when missing.
FileSpecification PreferencesFile() {
  FileSpecification folder =
      FileSpecification::LocalAppDataFolder().GetChildFolder(UString(u"ZARN")).GetChildFolder(GetApplicationName());
  return FileSpecification(folder, UString(u"Preferences.xml"));
}

FileSpecification BackupFile(const FileSpecification& file) {
  return FileSpecification(file.GetParentFolder(), file.GetName() + UString(u".bak"));
}

// An unreadable preferences file is about to be replaced by a new tree; a
// copy stays beside it so that nothing of it is lost for good.
void KeepUnreadableFile(const FileSpecification& file) {
  const FileSpecification backup = BackupFile(file);
  if (CopyFileW(file.GetPath().CStr(), backup.GetPath().CStr(), FALSE))
    std::printf("Preferences: %s is unreadable; the defaults are used and the file is kept as %s\n",
                file.GetNarrowPath().c_str(), backup.GetNarrowPath().c_str());
  else
    std::printf("Preferences: could not keep a copy of the unreadable %s\n", file.GetNarrowPath().c_str());
}

std::string FileBytes(const FileSpecification& file) {
  std::ifstream stream(platform::HostPathUtf8(file.GetNarrowPath()), std::ios::in | std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// The bytes as they were loaded are kept aside once, before any save can
// write over them, with a line saying why.
void KeepLoadedBytes(const std::string& why) {
  PreferenceState& state = State();
  if (state.fKeptAside || state.fLoadedBytes.empty()) return;
  state.fKeptAside = true;
  const FileSpecification file = PreferencesFile();
  const FileSpecification backup = BackupFile(file);
  if (platform::WriteFileAtomically(platform::HostPathUtf8(backup.GetNarrowPath()), state.fLoadedBytes))
    std::printf("Preferences: %s %s; the file is kept as %s\n", file.GetNarrowPath().c_str(), why.c_str(),
                backup.GetNarrowPath().c_str());
  else
    std::printf("Preferences: %s %s (no copy of the file could be kept)\n", file.GetNarrowPath().c_str(), why.c_str());
}

// An item of the key (or section) that is of another kind than the program
// keeps there: the program goes on with its default and, once it stores its
// own value, the file no longer holds what the user's did.
void KeepWrongKindFile(const UString& key) {
  KeepLoadedBytes("holds \"" + key.ToBytes(UString::kUTF8, '?') +
                  "\" of another kind than this program keeps; its default is used");
}

// Whether the container holds an item of the name of any kind.
bool HoldsName(const std::shared_ptr<ContainerItem>& container, const UString& name) {
  for (size_t at = 0; container && at < container->GetItemCount(); ++at)
    if (ItemPtr item = container->GetItem(at); item && item->GetName() == name) return true;
  return false;
}

// A lookup of the kind came back empty: a key of another kind is kept aside.
template <typename Found>
Found Checked(const std::shared_ptr<ContainerItem>& section, const UString& key, Found found) {
  if (!found && HoldsName(section, key)) KeepWrongKindFile(key);
  return found;
}

}  // namespace

class Preference::Data {
 public:
  explicit Data(const UString& section);
  virtual ~Data() = default;
  // Writes the tree when it changed; throws when the file cannot be written.
  void Save();

  std::shared_ptr<ContainerItem> fSection;
  int fUncaught = std::uncaught_exceptions();
};

Preference::Data::Data(const UString& section) {
  PreferenceState& state = State();
  if (!state.fTree) {
    FileSpecification file = PreferencesFile();
    if (!file.GetVolume().IsEmpty() && file.Exists()) {
      try {
        state.fLoadedBytes = FileBytes(file);
        state.fKeptAside = false;
        state.fTree = ReadItemFile(file);
        // What the reader leaves out (elements of kinds it does not know,
        // values that are no numbers) or writes otherwise would be gone
        // after the next save.
        if (state.fTree) {
          std::ostringstream written;
          Item::WriteDocument(state.fTree, &written);
          state.fWritesBack = written.str() == state.fLoadedBytes;
        }
      } catch (...) {
        state.fTree = nullptr;
      }
      // Well-formed XML that holds no item tree is as unreadable as broken
      // XML: kept aside and replaced, or no preference would ever stick.
      if (!state.fTree) {
        KeepUnreadableFile(file);
        state.fTree = ContainerItem::Create(GetApplicationName());
        state.fDirty = true;
      }
    } else {
      state.fTree = ContainerItem::Create(GetApplicationName());
      state.fDirty = true;
    }
  }
  if (!state.fTree) return;
  fSection = Checked(state.fTree, section, state.fTree->FindContainer(section));
  if (!fSection) {
    fSection = state.fTree->AddContainer(section);
    state.fDirty = true;
  }
}

void Preference::Data::Save() {
  PreferenceState& state = State();
  if (!state.fTree || !fSection || !state.fDirty) return;
  FileSpecification file = PreferencesFile();
  if (file.GetVolume().IsEmpty()) return;
  if (!state.fWritesBack) KeepLoadedBytes("holds what this program cannot write back as it stands");
  WriteItemFile(file, state.fTree);
  state.fDirty = false;
}

Preference::Preference(const UString& section) : fData(new Data(section)) {}

Preference::~Preference() noexcept(false) {
  std::unique_ptr<Data> data = std::move(fData);
  if (std::uncaught_exceptions() > data->fUncaught) {
    try {
      data->Save();
    } catch (...) {
      std::printf("Preferences: the preferences file could not be written\n");
    }
    return;
  }
  data->Save();
}

void Preference::ForgetTree() { State() = PreferenceState(); }

bool Preference::GetSInt32(const UString& key, int32_t& value) const {
  std::shared_ptr<SInt32Item> item =
      fData->fSection ? Checked(fData->fSection, key, fData->fSection->FindSInt32(key)) : nullptr;
  if (!item) return false;
  value = item->GetValue();
  return true;
}

void Preference::SetSInt32(const UString& key, int32_t value) {
  if (!fData->fSection) return;
  if (std::shared_ptr<SInt32Item> item = Checked(fData->fSection, key, fData->fSection->FindSInt32(key))) {
    if (item->GetValue() != value) {
      item->SetValue(value);
      item->SetDirty(true);
    }
  } else {
    fData->fSection->AddSInt32(key, value);
  }
  State().fDirty = true;
}

bool Preference::GetFloat(const UString& key, float& value) const {
  std::shared_ptr<DoubleItem> item =
      fData->fSection ? Checked(fData->fSection, key, fData->fSection->FindDouble(key)) : nullptr;
  if (!item) return false;
  value = static_cast<float>(item->GetValue());
  return true;
}

void Preference::SetFloat(const UString& key, float value) {
  if (!fData->fSection) return;
  double widened = value;
  if (std::shared_ptr<DoubleItem> item = Checked(fData->fSection, key, fData->fSection->FindDouble(key))) {
    if (item->GetValue() != widened) {
      item->SetValue(widened);
      item->SetDirty(true);
    }
  } else {
    fData->fSection->AddDouble(key, widened);
  }
  State().fDirty = true;
}

bool Preference::GetUString(const UString& key, UString& value) const {
  std::shared_ptr<UStringItem> item =
      fData->fSection ? Checked(fData->fSection, key, fData->fSection->FindUString(key)) : nullptr;
  if (!item) return false;
  value = item->GetString();
  return true;
}

void Preference::SetUString(const UString& key, const UString& value) {
  if (!fData->fSection) return;
  if (std::shared_ptr<UStringItem> item = Checked(fData->fSection, key, fData->fSection->FindUString(key)))
    item->SetString(value);
  else
    fData->fSection->AddUString(key, value);
  State().fDirty = true;
}

}  // namespace Orvanta
