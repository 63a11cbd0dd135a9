// Every OSC layout description the console can offer, read once from the
// application's layout folder and the user's, listed by file name, handed
// to clients as shared documents, and translated to and from the short
// keys under which a client's layout is remembered.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"

namespace Orvanta {
class Item;
}

class OSCLayoutDescriptionCache {
 public:
  struct LayoutEntry {
    Orvanta::FileSpecification file;
    UString title;
  };
  using LayoutMap = std::map<Orvanta::FileSpecification, std::shared_ptr<Orvanta::Item>>;

  OSCLayoutDescriptionCache() = default;
  // Scans the given folders instead of the program's and the user's.
  OSCLayoutDescriptionCache(const Orvanta::FileSpecification& applicationFolder,
                            const Orvanta::FileSpecification& userFolder);
  virtual ~OSCLayoutDescriptionCache() = default;
  OSCLayoutDescriptionCache(const OSCLayoutDescriptionCache&) = delete;
  OSCLayoutDescriptionCache& operator=(const OSCLayoutDescriptionCache&) = delete;

  // The console's cache (null until one is installed).
  static OSCLayoutDescriptionCache* Application();
  static void Install(OSCLayoutDescriptionCache* cache);

  void Rescan();
  std::vector<LayoutEntry> GetLayouts() const { return fAllLayouts; }
  bool FindLayout(const Orvanta::FileSpecification& file, std::shared_ptr<Orvanta::Item>& layout) const;
  bool ResolveLayoutKey(const UString& key, std::shared_ptr<Orvanta::Item>& layout,
                        Orvanta::FileSpecification& file) const;
  bool MakeLayoutKey(const Orvanta::FileSpecification& file, UString& key) const;
  Orvanta::FileSpecification GetApplicationFolder() const;
  Orvanta::FileSpecification GetUserFolder() const;

  // Orders entries by file name, code unit by code unit.
  static bool LayoutEntryLess(const LayoutEntry& a, const LayoutEntry& b);

 private:
  static void ScanFolder(const Orvanta::FileSpecification& folder, LayoutMap& map, std::vector<LayoutEntry>& list);

  bool fFoldersGiven = false;
  Orvanta::FileSpecification fApplicationFolder;
  Orvanta::FileSpecification fUserFolder;
  LayoutMap fApplicationLayouts;
  std::vector<LayoutEntry> fApplicationList;
  LayoutMap fUserLayouts;
  std::vector<LayoutEntry> fUserList;
  std::vector<LayoutEntry> fAllLayouts;
};
