// Where the build put the package's files: the build writes the table
// (BuiltFiles.cpp in the build folder) from its targets.
#pragma once

#include <string>

namespace zarn_package {

// The built file of a target ("zarn-video"), or the folder the build writes
// a kind of file into ("video-console-resources", "driver-images"); empty
// when the build has none.
std::string BuiltPath(const std::string& name);

}  // namespace zarn_package
