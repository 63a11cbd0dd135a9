// Stands in for the PCI audio console in the tests of the launch
// handshake: started with "<message> <process id> <owner> [text]", it posts
// the result the test put in the machine's registry value
// "HKEY_LOCAL_MACHINE\SOFTWARE\ZARN\ConsoleStandIn\Result" (a decimal text;
// "none" ends without posting, "wait" waits for the named event
// "zarn console stand-in go" first) to every top-level window, with the
// process id as the answer's second word, and writes the words it was
// given to the value "Words". With "Others" "yes" it first answers another
// launcher's id and another message.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/messages.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/unicode.h"

namespace {

constexpr char16_t kKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\ConsoleStandIn";

std::u16string Read(const char16_t* name) {
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(kKey, name, &value) != ERROR_SUCCESS) return {};
  return platform::RegistryDataToString(value.data);
}

void Write(const char16_t* name, const std::u16string& text) {
  platform::RegistryCreateKey(kKey);
  auto data = platform::RegistryStringData(text);
  platform::RegistrySetValue(kKey, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // What to answer is read before the words are written: a test that sees
  // the words may change the next answer.
  std::string result = platform::text::Utf16ToUtf8(Read(u"Result"));
  const bool others = Read(u"Others") == u"yes";
  std::string words;
  for (int i = 1; i < argc; ++i) words += std::string(i > 1 ? "|" : "") + argv[i];
  Write(u"Words", platform::text::Utf8ToUtf16(words));
  if (argc < 4) return 2;
  const UINT message = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  const long launcher = std::strtol(argv[2], nullptr, 10);
  if (result == "wait") {
    HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn console stand-in go");
    if (go) WaitForSingleObject(go, INFINITE);
    result = platform::text::Utf16ToUtf8(Read(u"ResultAfterWait"));
  }
  if (result == "none" || message == 0) return 0;
  const long code = std::strtol(result.c_str(), nullptr, 10);
  if (others) {
    // An answer for another launcher, and one of another message.
    PostMessageW(HWND_BROADCAST, message, 9, static_cast<LPARAM>(launcher + 1));
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"Zarn_Test_Other_Answer"), 8, static_cast<LPARAM>(launcher));
  }
  if (!PostMessageW(HWND_BROADCAST, message, static_cast<WPARAM>(code), static_cast<LPARAM>(launcher))) return 3;
  return 0;
}
