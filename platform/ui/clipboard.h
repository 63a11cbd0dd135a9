// The clipboard and the movable global memory that carries its data. Text
// (CF_UNICODETEXT, and CF_TEXT converted through the ANSI code page) goes
// to and comes from the system clipboard; other formats stay within the
// process. A thread opens the clipboard, works on it and closes it; while
// one thread has it open, no other thread can open it.
#pragma once

#include "platform/ui/ui_types.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif
#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

#define CF_TEXT 1
#define CF_UNICODETEXT 13

// A block of `bytes` bytes (a size of 0 gives a 1-byte block); null with
// ERROR_NOT_ENOUGH_MEMORY when it cannot be had, ERROR_INVALID_PARAMETER for
// flags other than those above.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's bytes; each lock is matched by an unlock.
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while locks remain; FALSE with NO_ERROR when the last one is gone.
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success, the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL memory);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Clears the clipboard and frees what it held; the clipboard must be open.
BOOL EmptyClipboard();
// Hands the block to the clipboard, which owns it from then on; the
// clipboard must be open. Answers the block, null on failure.
HANDLE SetClipboardData(UINT format, HANDLE memory);
// The clipboard's block for the format (owned by the clipboard, valid until
// it is emptied or closed); null when the format is not there or the
// clipboard is not open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetOpenClipboardWindow();
