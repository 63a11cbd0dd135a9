#include "consoles/audio-console/CommandLineArgs.h"

#include <cstdlib>
#include <string>

namespace audioconsole {

int GetCommandLineArg(const WCHAR* text, int index, WCHAR* buffer, int capacity) {
  enum class State { kBetween, kPlain, kQuoted };
  State state = State::kBetween;
  const WCHAR* start = nullptr;
  int count = 0;
  if (buffer && capacity > 0) buffer[0] = 0;
  // Ends the open argument at `end`; true when it was the wanted one.
  auto finish = [&](const WCHAR* end) {
    const int number = count++;
    if (!buffer || number != index) return false;
    if (capacity <= 0) return true;
    int length = static_cast<int>(end - start);
    if (length > capacity - 1) length = capacity - 1;
    for (int i = 0; i < length; ++i) buffer[i] = start[i];
    buffer[length] = 0;
    return true;
  };
  for (const WCHAR* c = text ? text : u""; ; ++c) {
    if (*c == 0) {
      if (state != State::kBetween) finish(c);
      return count;
    }
    switch (state) {
      case State::kBetween:
        if (*c == u' ') break;
        if (*c == u'"') {
          state = State::kQuoted;
          start = c + 1;
        } else {
          state = State::kPlain;
          start = c;
        }
        break;
      case State::kPlain:
        if (*c == u' ') {
          state = State::kBetween;
          if (finish(c)) return count;
        }
        break;
      case State::kQuoted:
        if (*c == u'"') {
          state = State::kBetween;
          if (finish(c)) return count;
        }
        break;
    }
  }
}

int32_t CommandLineNumber(const WCHAR* text, int index) {
  WCHAR buffer[20] = {};
  if (index >= GetCommandLineArg(text, index, nullptr, 0)) return 0;
  GetCommandLineArg(text, index, buffer, 20);
  std::string narrow;
  for (const WCHAR* c = buffer; *c; ++c) narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
  // The wide conversion of the C library: leading blanks, a sign, digits;
  // the value kept in 32 bits as the program's integers are.
  return static_cast<int32_t>(std::strtoll(narrow.c_str(), nullptr, 10));
}

}  // namespace audioconsole
