// Registered window message numbers: one number in 0xC000-0xFFFF per name
// (case-insensitive) on the whole machine; a program that boots no machine
// of its own takes the serving machine's. RegisterWindowMessageW of the
// window layer answers these.
#pragma once

#include <string_view>

#include "platform/win32/types.h"

namespace platform {

// 0 with ERROR_INVALID_PARAMETER for an empty name, ERROR_NOT_ENOUGH_MEMORY
// when every number is taken.
UINT RegisteredMessageNumber(std::u16string_view name);

}  // namespace platform
