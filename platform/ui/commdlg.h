// The common file dialogs: open and save, with a filter list, a filter
// index, a file buffer and an initial folder. On a screen they are real
// dialogs on the machine's drives; without one (and in tests) a file-dialog
// handler answers them, and with no handler every dialog is cancelled.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui_types.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_EXPLORER 0x00080000

#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_DIALOGFAILURE 0xFFFF
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of display text and patterns, each ended by a zero, the list by two
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based; 0 picks the first
  LPWSTR lpstrFile;    // in: the suggested name; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;  // out: the chosen name alone
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEW* LPOPENFILENAMEW;

// The size of the record without its three trailing reserved fields, which
// older callers leave out; smaller sizes are refused with CDERR_STRUCTSIZE.
#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)

// TRUE with the chosen path in lpstrFile, the chosen name in lpstrFileTitle
// and the chosen filter in nFilterIndex; FALSE when cancelled or failed,
// and CommDlgExtendedError tells which (0 for a cancel).
BOOL GetOpenFileNameW(LPOPENFILENAMEW record);
BOOL GetSaveFileNameW(LPOPENFILENAMEW record);
DWORD CommDlgExtendedError();

namespace platform::ui {

// What a file dialog shows, read from its record.
struct FileDialogRequest {
  bool save = false;
  // (display text, patterns) per filter entry, as the filter buffer holds them.
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  DWORD filterIndex = 0;     // 1-based, as in the record (0 taken as 1)
  std::u16string file;       // the suggested name
  std::u16string initialDir; // empty: none
  std::u16string title;
  DWORD flags = 0;
};

// The answer: a Windows path and the chosen 1-based filter entry, or a
// cancel (an empty path).
struct FileDialogAnswer {
  std::u16string path;
  DWORD filterIndex = 1;
};

// Answers every file dialog (tests); an empty function removes it.
using FileDialogHandler = std::function<FileDialogAnswer(const FileDialogRequest& request)>;
void SetFileDialogHandler(FileDialogHandler handler);

}  // namespace platform::ui
