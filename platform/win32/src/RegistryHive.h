// The machine's registry tree and its hive file. Internal to the registry
// code: Registry.cpp (handles, Reg* calls) and the path-based calls both
// work through RegistryHive::Transaction, which holds the registry lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/registry.h"

namespace platform {

// The parts of a key path between backslashes; empty parts are skipped.
std::vector<std::u16string_view> SplitComponents(std::u16string_view path);

struct RegistryKey {
  std::u16string fName;
  RegistryKey* fParent = nullptr;  // null for a root and for a deleted key
  std::map<std::u16string, std::shared_ptr<RegistryKey>> fSubKeys;  // by folded name
  std::vector<RegistryValue> fValues;  // in the order first set
  bool fVolatile = false;
  bool fDeleted = false;
  bool fPinned = false;  // a root or predefined key: never deleted
  int64_t fLastWrite = 0;

  RegistryValue* FindValue(std::u16string_view name);
  RegistryKey* FindSubKey(std::u16string_view name) const;
};

class RegistryHive {
 public:
  static RegistryHive& Instance();

  // Holds the registry lock (and, for writes, the hive file's lock) for its
  // lifetime, and makes sure the tree is the file's current state.
  class Transaction {
   public:
    Transaction(RegistryHive& hive, bool write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

   private:
    RegistryHive& fHive;
    std::unique_lock<std::mutex> fLock;
    bool fWrite;
  };

  // Everything below requires a live Transaction.
  uint64_t Generation() const { return fGeneration; }
  // Splits a full key path into its root key and the components below it.
  // False when the path names no root.
  bool ParseRootPath(std::u16string_view path, std::shared_ptr<RegistryKey>* root,
                     std::vector<std::u16string_view>* components);
  std::shared_ptr<RegistryKey> FindPath(std::u16string_view path);
  std::shared_ptr<RegistryKey> Find(const std::shared_ptr<RegistryKey>& base,
                                    const std::vector<std::u16string_view>& components);
  LONG Create(const std::shared_ptr<RegistryKey>& base, const std::vector<std::u16string_view>& components,
              DWORD options, std::shared_ptr<RegistryKey>* result, bool* created);
  LONG SetValue(RegistryKey* key, std::u16string_view name, DWORD type, const void* data, size_t size);
  LONG DeleteValue(RegistryKey* key, std::u16string_view name);
  LONG DeleteKey(const std::shared_ptr<RegistryKey>& key, bool recursive);
  LONG DeleteChildren(RegistryKey* key);
  std::u16string PathOf(const RegistryKey* key) const;

  std::string HivePath() const;
  std::string ExportText() const;
  LONG ImportText(std::string_view text, int* badLine);

  void Reload();  // machine restart: volatile keys go too
  bool LastSaveOk() const { return fLastSaveOk; }
  // Drops everything so the next transaction reads the (new) root's hive.
  void Forget();

 private:
  RegistryHive();
  void EnsureCurrent();
  void LoadFromFile(bool keepVolatile);
  void BuildEmptyTree();
  void AddDefaultKeys();
  void AddInstalledSoftware();
  bool Save();
  void LockFile();
  void UnlockFile();

  std::mutex fMutex;
  std::shared_ptr<RegistryKey> fMachine;
  std::shared_ptr<RegistryKey> fUsers;
  bool fLoaded = false;
  bool fLastSaveOk = true;
  bool fBatch = false;  // changes are applied without a save each
  uint64_t fGeneration = 1;
  std::string fRoot;  // machine root the tree belongs to
  int fLockFd = -1;
  // Identity of the hive file as last read or written.
  unsigned long fFileIno = 0;
  long long fFileSize = -1;
  long long fFileMtimeNs = 0;
};

}  // namespace platform
