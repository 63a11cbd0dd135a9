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
