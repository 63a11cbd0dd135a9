// Icon resources of a program. Windows here have no frame of their own (the
// desktop draws it), so an icon is never drawn: LoadIconW hands out one
// stable handle per integer resource ID, which window classes and the
// application's start record carry. Named resources are not supported.
#pragma once

#include "platform/ui/ui_types.h"

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif

// The icon of an integer resource ID (1 to 65535): the same handle for the
// same ID on every call. Null with ERROR_INVALID_PARAMETER for a
// named resource or ID 0.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// The resource ID an icon handle stands for; 0 for none.
int IconResourceID(HICON icon);
