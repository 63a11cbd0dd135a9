#include "platform/mxf/testing/MxfTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/mxf/Report.h"

namespace mxflib::testing {
namespace {

std::vector<std::string> gErrors;
std::vector<std::string> gWarnings;
void RecordError(const std::string& text) { gErrors.push_back(text); }
void RecordWarning(const std::string& text) { gWarnings.push_back(text); }

}  // namespace

RecordedReports::RecordedReports() {
  Clear();
  SetReportHandlers(RecordError, RecordWarning);
}
RecordedReports::~RecordedReports() { SetReportHandlers(nullptr, nullptr); }
const std::vector<std::string>& RecordedReports::Errors() const { return gErrors; }
const std::vector<std::string>& RecordedReports::Warnings() const { return gWarnings; }
bool RecordedReports::HasError(const std::string& text) const {
  for (const std::string& each : gErrors)
    if (each == text) return true;
  return false;
}
void RecordedReports::Clear() {
  gErrors.clear();
  gWarnings.clear();
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadFileBytes(const std::string& path, uint64_t offset, size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(offset));
  Bytes out(size);
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size));
  out.resize(size_t(in.gcount()));
  return out;
}

std::vector<KlvItem> ReadKlvItems(const Bytes& bytes, uint64_t start) {
  std::vector<KlvItem> items;
  uint64_t at = start;
  while (at + 17 <= bytes.size()) {
    KlvItem item;
    item.Offset = at;
    item.Key = UL(&bytes[at]);
    if (item.Key.bytes[0] != 0x06 || item.Key.bytes[1] != 0x0E) break;
    if (!ReadBER(&bytes[at + 16], bytes.size() - at - 16, item.Length, item.LengthSize)) break;
    items.push_back(item);
    uint64_t next = item.ValueOffset() + item.Length;
    if (next > bytes.size()) break;
    at = next;
  }
  return items;
}

std::string Hex(const uint8_t* data, size_t size) {
  std::string out;
  char part[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(part, sizeof part, i ? " %02X" : "%02X", data[i]);
    out += part;
  }
  return out;
}

}  // namespace mxflib::testing
