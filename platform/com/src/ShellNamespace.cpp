#include "platform/com/shlobj.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

std::atomic<int> gFailing{static_cast<int>(platform::com::ShellStep::kNone)};
std::atomic<int> gLive{0};

bool Fails(platform::com::ShellStep step) { return gFailing.load() == static_cast<int>(step); }

// One item: its cb, then the part's UTF-16 units (no terminator).
std::u16string ItemName(const SHITEMID& item) {
  std::u16string name((item.cb - sizeof(USHORT)) / sizeof(char16_t), u'\0');
  std::memcpy(name.data(), item.abID, name.size() * sizeof(char16_t));
  return name;
}

const SHITEMID* Next(const SHITEMID* item) {
  return reinterpret_cast<const SHITEMID*>(reinterpret_cast<const BYTE*>(item) + item->cb);
}

class ShellFolder final : public IShellFolder {
 public:
  ShellFolder() { ++gLive; }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (std::memcmp(&iid, &IID_IShellFolder, sizeof iid) == 0 || std::memcmp(&iid, &IID_IUnknown, sizeof iid) == 0) {
      AddRef();
      *object = static_cast<IShellFolder*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++fCount; }
  ULONG Release() override {
    const ULONG left = --fCount;
    if (left == 0) {
      --gLive;
      delete this;
    }
    return left;
  }
  // The item's own name, which is what the machine's shell shows in its
  // folder: extensions are never hidden.
  HRESULT GetDisplayNameOf(PCUITEMID_CHILD item, SHGDNF, STRRET* name) override {
    if (!item || !name) return E_INVALIDARG;
    if (Fails(platform::com::ShellStep::kDisplayName)) return E_FAIL;
    const std::u16string text = ItemName(item->mkid);
    auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
    copy[text.size()] = 0;
    name->uType = STRRET_WSTR;
    name->pOleStr = copy;
    return S_OK;
  }

 private:
  std::atomic<ULONG> fCount{1};
};

}  // namespace

void* CoTaskMemAlloc(SIZE_T bytes) {
  void* memory = std::malloc(bytes ? bytes : 1);
  if (memory) ++gLive;
  return memory;
}

void CoTaskMemFree(void* memory) {
  if (!memory) return;
  --gLive;
  std::free(memory);
}

HRESULT SHParseDisplayName(LPCWSTR name, IBindCtx*, PIDLIST_ABSOLUTE* list, SFGAOF, SFGAOF* attributesOut) {
  if (!list) return E_INVALIDARG;
  *list = nullptr;
  if (attributesOut) *attributesOut = 0;
  if (!name) return E_INVALIDARG;
  if (Fails(platform::com::ShellStep::kParse)) return E_FAIL;
  std::u16string path(name);
  // A full path: "X:\..." or "\\server\share\...".
  const bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
  const bool share = path.size() > 2 && path[0] == u'\\' && path[1] == u'\\';
  if (!drive && !share) return E_INVALIDARG;
  std::u16string parts[64];
  size_t count = 0;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find_first_of(u"\\/", at);
    if (end == std::u16string::npos) end = path.size();
    if (end > at) {
      if (count == 64 || end - at > 255) return E_INVALIDARG;
      parts[count++] = path.substr(at, end - at);
    }
    at = end + 1;
  }
  if (count < 2) return E_INVALIDARG;
  size_t bytes = sizeof(USHORT);
  for (size_t i = 0; i < count; ++i) bytes += sizeof(USHORT) + parts[i].size() * sizeof(char16_t);
  auto* memory = static_cast<BYTE*>(CoTaskMemAlloc(bytes));
  if (!memory) return E_OUTOFMEMORY;
  BYTE* write = memory;
  for (size_t i = 0; i < count; ++i) {
    const USHORT cb = static_cast<USHORT>(sizeof(USHORT) + parts[i].size() * sizeof(char16_t));
    std::memcpy(write, &cb, sizeof cb);
    std::memcpy(write + sizeof cb, parts[i].data(), parts[i].size() * sizeof(char16_t));
    write += cb;
  }
  const USHORT end = 0;
  std::memcpy(write, &end, sizeof end);
  *list = reinterpret_cast<PIDLIST_ABSOLUTE>(memory);
  return S_OK;
}

HRESULT SHBindToParent(PCIDLIST_ABSOLUTE list, REFIID iid, void** folder, PCUITEMID_CHILD* last) {
  if (folder) *folder = nullptr;
  if (!list || !folder) return E_INVALIDARG;
  if (Fails(platform::com::ShellStep::kBindToParent)) return E_FAIL;
  const SHITEMID* item = &list->mkid;
  if (item->cb == 0) return E_INVALIDARG;
  while (Next(item)->cb != 0) item = Next(item);
  auto* shellFolder = new (std::nothrow) ShellFolder;
  if (!shellFolder) return E_OUTOFMEMORY;
  const HRESULT result = shellFolder->QueryInterface(iid, folder);
  shellFolder->Release();
  if (FAILED(result)) return result;
  if (last) *last = reinterpret_cast<PCUITEMID_CHILD>(item);
  return S_OK;
}

HRESULT StrRetToBufW(STRRET* answer, PCUITEMID_CHILD item, LPWSTR buffer, UINT units) {
  if (!answer || !buffer || units == 0) return E_INVALIDARG;
  buffer[0] = 0;
  const bool failing = Fails(platform::com::ShellStep::kStrRet);
  std::u16string text;
  switch (answer->uType) {
    case STRRET_WSTR:
      if (answer->pOleStr) text = answer->pOleStr;
      CoTaskMemFree(answer->pOleStr);
      answer->pOleStr = nullptr;
      break;
    case STRRET_CSTR:
      for (const char* c = answer->cStr; *c && c < answer->cStr + sizeof answer->cStr; ++c)
        text += static_cast<char16_t>(static_cast<unsigned char>(*c));
      break;
    case STRRET_OFFSET:
      if (!item) return E_INVALIDARG;
      for (const char* c = reinterpret_cast<const char*>(item) + answer->uOffset; *c; ++c)
        text += static_cast<char16_t>(static_cast<unsigned char>(*c));
      break;
    default: return E_INVALIDARG;
  }
  if (failing) return E_FAIL;
  const size_t copied = std::min<size_t>(text.size(), units - 1);
  std::memcpy(buffer, text.data(), copied * sizeof(WCHAR));
  buffer[copied] = 0;
  return S_OK;
}

namespace platform::com {
void SetShellStepFailure(ShellStep step) { gFailing = static_cast<int>(step); }
int LiveShellObjects() { return gLive.load(); }
}  // namespace platform::com
