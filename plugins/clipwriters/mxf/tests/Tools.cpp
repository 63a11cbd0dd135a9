#include "plugins/clipwriters/mxf/tests/Tools.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "platform/win32/testing/TestSupport.h"

std::string RunTool(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

void RequireTool(const char* tool) {
  int status;
  RunTool(std::string("command -v ") + tool, status);
  ASSERT_EQ(status, 0) << tool << " is not installed (scripts/packages.txt lists it)";
}

std::string Field(const std::string& listing, const std::string& key) {
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

std::string SchemaErrors(const std::string& file, const std::string& schema) {
  int status;
  std::string out = RunTool("xmllint --noout --schema '" + schema + "' '" + file + "'", status);
  return status == 0 ? std::string() : out.empty() ? std::string("xmllint failed") : out;
}

std::string ClipXMLSchema() {
  return platform::testing::SourceDir() + "/plugins/clipwriters/mxf/tests/fixtures/P2ClipMetadata.xsd";
}

namespace {

std::vector<std::string> Blocks(const std::string& listing, const std::string& name) {
  std::vector<std::string> blocks;
  std::string open = "[" + name + "]\n", close = "[/" + name + "]";
  for (size_t at = listing.find(open); at != std::string::npos; at = listing.find(open, at)) {
    size_t end = listing.find(close, at);
    if (end == std::string::npos) break;
    blocks.push_back(listing.substr(at + open.size(), end - at - open.size()));
    at = end;
  }
  return blocks;
}

}  // namespace

std::vector<std::string> StreamBlocks(const std::string& listing) { return Blocks(listing, "STREAM"); }

std::string FormatBlock(const std::string& listing) {
  std::vector<std::string> blocks = Blocks(listing, "FORMAT");
  return blocks.empty() ? std::string() : blocks.front();
}
