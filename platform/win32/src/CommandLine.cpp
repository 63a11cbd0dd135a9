// The program's command line, as Windows keeps it for each process: read
// once from the process's own arguments.
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/win32/processes.h"
#include "platform/win32/unicode.h"

namespace platform {
namespace {

std::mutex gLock;
std::u16string* gLine = nullptr;

std::u16string Quoted(const std::string& word) {
  const std::u16string wide = text::Utf8ToUtf16(word);
  if (!wide.empty() && wide.find(u' ') == std::u16string::npos && wide.find(u'\t') == std::u16string::npos)
    return wide;
  return u"\"" + wide + u"\"";
}

std::u16string FromProcess() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string line;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    if (!line.empty()) line += u' ';
    line += Quoted(bytes.substr(start, end - start));
    start = end + 1;
  }
  return line;
}

}  // namespace

void SetCommandLine(std::u16string_view commandLine) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gLine) gLine = new std::u16string;
  *gLine = commandLine;
}

}  // namespace platform

LPWSTR GetCommandLineW() {
  std::lock_guard<std::mutex> lock(platform::gLock);
  if (!platform::gLine) platform::gLine = new std::u16string(platform::FromProcess());
  return platform::gLine->data();
}
