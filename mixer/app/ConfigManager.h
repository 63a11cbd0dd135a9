// The stored mixer configurations of one attached interface: create, save
// over, delete, load, import and export. Every manager of the process shares
// one configurations tree (the contents of "QuorlaConfigurations.xml" in the
// user's local application data, "ZARN\Quorla FX", read once) and one list
// built from it; every change is written back at once, through a temporary
// file that replaces the old one, so a failed write keeps the old file (and
// says so with the "FileError" box). UI thread only; the tree and the list
// have no lock.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"
#include "framework/core/UniqueID.h"
#include "mixer/app/ConfigurationEntry.h"

class Device;
class UndoListManager;
class Value;
namespace Orvanta {
class ContainerItem;
class Item;
}  // namespace Orvanta

using ConfigListEntry = ConfigurationEntry;

class ConfigManager {
 public:
  struct PageTable;
  static constexpr char16_t kRootName[] = u"Quorla Console Configurations v1.0";
  static constexpr char16_t kFileName[] = u"QuorlaConfigurations.xml";
  static constexpr char16_t kBackupName[] = u"QuorlaConfigurations-backup.xml";
  // Where a main file the console cannot use is kept when the console
  // starts a new one in its place.
  static constexpr char16_t kSetAsideName[] = u"QuorlaConfigurations.xml.bak";

  ConfigManager(Device* device, UndoListManager* undoList);
  virtual ~ConfigManager();
  ConfigManager(const ConfigManager&) = delete;
  ConfigManager& operator=(const ConfigManager&) = delete;

  // Adds a configuration built from the device under the name; a zero
  // identifier is replaced by a new one. Answers the identifier used.
  Orvanta::UniqueID SaveNew(const UString& name, Orvanta::UniqueID id);
  // Rebuilds the configuration from the device under a new identifier, in
  // its place; zero when it was not found.
  Orvanta::UniqueID Overwrite(const Orvanta::UniqueID& id);
  void Delete(const Orvanta::UniqueID& id);
  // Loads into the device as one undo step; nothing is written.
  void Load(const Orvanta::UniqueID& id);
  // Merges the file's configurations: one already present (same identifier
  // and time stamp) is skipped, a clashing identifier is renewed, a taken
  // name gets " (n)".
  void Import(const Orvanta::FileSpecification& file);
  void Export(const Orvanta::FileSpecification& file);
  // The name ends in "xml" (ASCII letters in any case; no dot needed).
  static bool IsXmlFileName(const Orvanta::FileSpecification& file);

  // Process-wide.
  static void RebuildList();
  static const std::vector<ConfigListEntry>& GetList();
  // Writes the backup copy when the tree exists and the list is not empty.
  static bool WriteBackup();
  static Orvanta::FileSpecification ConfigFilePath(const UString& name = UString(kFileName));
  // Forgets the tree and the list, as at program start (tests).
  static void ForgetTree();

  // The configuration container as the file holds it (tests and callers
  // that look inside).
  static std::shared_ptr<Orvanta::ContainerItem> Root();
  // Writes one configuration of the device into a container that holds its
  // "ConfigName", and reads one back into the device.
  void BuildConfigItem(const std::shared_ptr<Orvanta::ContainerItem>& configuration);
  void LoadConfiguration(const std::shared_ptr<Orvanta::ContainerItem>& configuration);

  Device* GetDevice() const { return fDevice; }

 private:
  static bool IsValid(const std::shared_ptr<Orvanta::ContainerItem>& tree);
  // Writes the tree; false (after the "FileError" box) when it could not be.
  static bool Save();
  static std::shared_ptr<Orvanta::ContainerItem> ReadFile(const Orvanta::FileSpecification& file, bool* unreadable);
  static bool WriteFile(const Orvanta::FileSpecification& file, const std::shared_ptr<Orvanta::Item>& tree);
  static std::shared_ptr<Orvanta::ContainerItem> FindByID(const std::shared_ptr<Orvanta::ContainerItem>& tree,
                                                          const Orvanta::UniqueID& id);
  static bool NameExists(const UString& name, const std::shared_ptr<Orvanta::ContainerItem>& tree);
  static void ClearKeepName(const std::shared_ptr<Orvanta::ContainerItem>& configuration);
  static Orvanta::UniqueID AssignNewID(const std::shared_ptr<Orvanta::ContainerItem>& parent,
                                       const std::shared_ptr<Orvanta::ContainerItem>& configuration);
  static bool ImportOne(const std::shared_ptr<Orvanta::ContainerItem>& tree,
                        const std::shared_ptr<Orvanta::ContainerItem>& configuration);
  static int32_t DeviceTypeOfConfig(const std::shared_ptr<Orvanta::ContainerItem>& configuration);
  // Sets a foreign or unreadable main file aside and starts a valid root.
  static void ReplaceForeignRoot();

  Value* GetValue(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter);
  bool AddValueItem(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter,
                    const std::shared_ptr<Orvanta::ContainerItem>& page);
  bool AddNameItem(uint32_t kind, uint32_t channel, const std::shared_ptr<Orvanta::ContainerItem>& page);
  void RestoreValue(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter, const UString& key,
                    const std::shared_ptr<Orvanta::ContainerItem>& page);
  void RestoreName(uint32_t kind, uint32_t channel, const UString& key,
                   const std::shared_ptr<Orvanta::ContainerItem>& page);

  // The page of a table written for one channel; empty when nothing was.
  std::shared_ptr<Orvanta::ContainerItem> WritePage(const PageTable& table, uint32_t kind, uint32_t channel,
                                                    uint32_t section);
  void ReadPage(const PageTable& table, uint32_t kind, uint32_t channel, uint32_t section,
                const std::shared_ptr<Orvanta::ContainerItem>& parent);
  void WriteChannelPages(const std::shared_ptr<Orvanta::ContainerItem>& container, uint32_t kind, uint32_t channel);
  void ReadChannelPages(const std::shared_ptr<Orvanta::ContainerItem>& container, uint32_t kind, uint32_t channel);

  Device* fDevice;
  UndoListManager* fUndoList;
  UString fPlatform;
  bool fRestoreForce = true;
};
