// What the build-time image tools write beside their pictures: a file
// written whole under a temporary name and then renamed, so a build broken
// off leaves no half picture behind, and the string table as the
// framework's resource list reads it.
#pragma once

#include <QtCore/QByteArray>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace console_images {

inline bool WriteFileAtomically(const std::string& path, const QByteArray& bytes) {
  const std::string temporary = path + ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.constData(), bytes.size());
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

inline std::string EscapedXml(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *c;
    }
  }
  return out;
}

// The "Strings" set of (key, text) pairs; `keyOf` and `textOf` read a pair.
template <typename Entries, typename Key, typename Text>
std::string StringTableXml(const Entries& entries, Key keyOf, Text textOf) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list>\n<XSET name=\"Strings\">\n";
  for (const auto& entry : entries)
    xml += "<TEXT name=\"" + EscapedXml(keyOf(entry)) + "\">" + EscapedXml(textOf(entry)) + "</TEXT>\n";
  xml += "</XSET>\n</resource_list>\n";
  return xml;
}

}  // namespace console_images
