// The interface console's message boxes for driver errors and the string
// table of the driver's error codes 1 to 26.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zarnfw {

struct FWCnslError;
struct FWCnslException;

// The console string with this id (1 to 26), null when there is none.
const char16_t* DriverErrorString(uint32_t id);
// The console's lookup of its string table; the built-in table by default.
using StringLookup = std::function<const char16_t*(uint32_t id)>;
void SetDriverStringLookup(StringLookup lookup);

// The texts the message boxes show.
std::u16string DriverExceptionText(const FWCnslException& exception);
std::u16string ConsoleErrorText(const FWCnslError& error);

// Warning box titled "ZARN Audio" with the exception's text.
void ShowDriverException(const FWCnslException& exception);
// Error box for an exception of any other type.
void ShowUnknownExceptionMessage();

}  // namespace zarnfw
