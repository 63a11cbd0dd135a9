#include "mixer/osc/OSCLayoutDescriptionCache.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/files.h"

namespace {

OSCLayoutDescriptionCache* gApplicationCache = nullptr;

const UString kApplicationKey(u"[Application]/");
const UString kUserKey(u"[User]/");
const UString kLayoutExtension(u".layout_description");

}  // namespace

OSCLayoutDescriptionCache::OSCLayoutDescriptionCache(const Orvanta::FileSpecification& applicationFolder,
                                                     const Orvanta::FileSpecification& userFolder)
    : fFoldersGiven(true), fApplicationFolder(applicationFolder), fUserFolder(userFolder) {}

OSCLayoutDescriptionCache* OSCLayoutDescriptionCache::Application() { return gApplicationCache; }
void OSCLayoutDescriptionCache::Install(OSCLayoutDescriptionCache* cache) { gApplicationCache = cache; }

Orvanta::FileSpecification OSCLayoutDescriptionCache::GetApplicationFolder() const {
  if (fFoldersGiven) return fApplicationFolder;
  const auto& search = Orvanta::ResourceAccess::Instance().GetSearchList();
  return search.empty() ? Orvanta::FileSpecification() : search.front();
}

Orvanta::FileSpecification OSCLayoutDescriptionCache::GetUserFolder() const {
  if (fFoldersGiven) return fUserFolder;
  try {
    Orvanta::FileSpecification folder = Orvanta::FileSpecification::LocalAppDataFolder();
    if (folder.IsEmpty()) return folder;
    for (const char16_t* name : {u"ZARN", u"Quorla FX", u"OSC Layout Descriptions"})
      folder = folder.GetChildFolder(UString(name));
    return folder;
  } catch (...) {
    // a folder that can be neither found nor made gives no user layouts
    return Orvanta::FileSpecification();
  }
}

bool OSCLayoutDescriptionCache::LayoutEntryLess(const LayoutEntry& a, const LayoutEntry& b) {
  return a.file.GetName() < b.file.GetName();
}

void OSCLayoutDescriptionCache::ScanFolder(const Orvanta::FileSpecification& folder, LayoutMap& map,
                                           std::vector<LayoutEntry>& list) {
  map.clear();
  list.clear();
  if (folder.IsEmpty()) return;
  std::vector<Orvanta::FileSpecification> files;
  std::vector<Orvanta::FileSpecification> folders;
  if (!folder.ListFolder(files, folders)) files.clear();  // a part listing is not trusted either
  for (const auto& file : files) {
    if (file.GetName().IsEmpty() || file.GetName().Find(kLayoutExtension) < 0 || !file.Exists()) continue;
    // The path is opened as written (UTF-8), so folders with characters
    // beyond 7-bit text, such as an accented user name, are read too.
    std::ifstream stream(platform::HostPathUtf8(file.GetNarrowPath()), std::ios::binary);
    if (!stream) continue;
    std::shared_ptr<Orvanta::ContainerItem> root;
    try {
      root = Orvanta::ReadItemStream(&stream);
    } catch (...) {
      root.reset();  // not an item document: left out, the scan goes on
    }
    if (root)
      map[file] = root;
    else  // the file stays as it is: nothing writes layouts
      std::printf("OSC: %s is no layout description; it is left out\n", file.GetNarrowPath().c_str());
  }
  for (const auto& [file, item] : map) {
    LayoutEntry entry{file, item->GetName()};
    list.insert(std::lower_bound(list.begin(), list.end(), entry, LayoutEntryLess), entry);
  }
}

void OSCLayoutDescriptionCache::Rescan() {
  ScanFolder(GetApplicationFolder(), fApplicationLayouts, fApplicationList);
  ScanFolder(GetUserFolder(), fUserLayouts, fUserList);
  fAllLayouts = fApplicationList;
  fAllLayouts.insert(fAllLayouts.end(), fUserList.begin(), fUserList.end());
}

bool OSCLayoutDescriptionCache::FindLayout(const Orvanta::FileSpecification& file,
                                           std::shared_ptr<Orvanta::Item>& layout) const {
  for (const LayoutMap* map : {&fApplicationLayouts, &fUserLayouts}) {
    auto it = map->find(file);
    if (it != map->end()) {
      layout = it->second;
      return true;
    }
  }
  return false;
}

bool OSCLayoutDescriptionCache::ResolveLayoutKey(const UString& key, std::shared_ptr<Orvanta::Item>& layout,
                                                 Orvanta::FileSpecification& file) const {
  Orvanta::FileSpecification folder;
  UString name;
  int at = key.Find(kApplicationKey);
  if (at >= 0) {
    folder = GetApplicationFolder();
    name = key.Substring(size_t(at) + kApplicationKey.Length(), UString::npos);
  } else if ((at = key.Find(kUserKey)) >= 0) {
    folder = GetUserFolder();
    name = key.Substring(size_t(at) + kUserKey.Length(), UString::npos);
  } else {
    return false;
  }
  if (folder.IsEmpty()) return false;
  file = Orvanta::FileSpecification(folder, name);
  if (name.IsEmpty() || !file.Exists()) return false;
  return FindLayout(file, layout);
}

bool OSCLayoutDescriptionCache::MakeLayoutKey(const Orvanta::FileSpecification& file, UString& key) const {
  if (file.GetName().IsEmpty()) return false;
  const UString path = file.GetPath();
  const Orvanta::FileSpecification application = GetApplicationFolder();
  const Orvanta::FileSpecification user = GetUserFolder();
  if (!application.IsEmpty() && path.Find(application.GetPath()) >= 0) {
    key = kApplicationKey + file.GetName();
    return true;
  }
  if (!user.IsEmpty() && path.Find(user.GetPath()) >= 0) {
    key = kUserKey + file.GetName();
    return true;
  }
  return false;
}
