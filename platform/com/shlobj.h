// The shell namespace as programs ask it for a file's display name: item
// ID lists parsed from a path, the parent folder of an item, its in-folder
// display name as the machine's shell shows it (the extension is shown),
// the STRRET answer and the task allocator that owns the pieces.
#pragma once

#include "platform/com/objbase.h"

#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;  // bytes of this item with cb itself; 0 ends the list
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef void IBindCtx;
typedef DWORD SHGDNF;
typedef ULONG SFGAOF;

#define SHGDN_NORMAL 0x0000
#define SHGDN_INFOLDER 0x0001
#define SHGDN_FORPARSING 0x8000

#define STRRET_WSTR 0x0000
#define STRRET_OFFSET 0x0001
#define STRRET_CSTR 0x0002
struct STRRET {
  UINT uType;
  union {
    LPWSTR pOleStr;
    UINT uOffset;
    char cStr[260];
  };
};

struct IShellFolder : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD item, SHGDNF flags, STRRET* name) = 0;

 protected:
  ~IShellFolder() = default;
};

// {000214E6-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellFolder = {0x000214E6, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

void* CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(void* memory);

// An absolute item ID list of a full Windows path (drive or share first),
// one item per path part; E_INVALIDARG for a path that names no file.
// The caller frees it with CoTaskMemFree.
HRESULT SHParseDisplayName(LPCWSTR name, IBindCtx* bindContext, PIDLIST_ABSOLUTE* list, SFGAOF attributesIn,
                           SFGAOF* attributesOut);
// The folder holding the list's last item (IID_IShellFolder, released by
// the caller) and that item, which points into the list.
HRESULT SHBindToParent(PCIDLIST_ABSOLUTE list, REFIID iid, void** folder, PCUITEMID_CHILD* last);
// Copies the answer into the buffer (cut to its size, always terminated)
// and frees an allocated answer.
HRESULT StrRetToBufW(STRRET* answer, PCUITEMID_CHILD item, LPWSTR buffer, UINT units);

namespace platform::com {
// The shell step a test makes fail (E_FAIL) from now on.
enum class ShellStep { kNone, kParse, kBindToParent, kDisplayName, kStrRet };
void SetShellStepFailure(ShellStep step);
// Shell folders and allocations still alive (what a caller forgot to free).
int LiveShellObjects();
}  // namespace platform::com
