// Runs a small numpy script and reads the numbers it prints, so curves can
// be checked against an independent computation.
#pragma once

#include <string>
#include <vector>

namespace controls_test {

// False when /usr/bin/python3 with numpy cannot run the script.
bool RunNumpy(const std::string& script, std::vector<double>& numbers);

}  // namespace controls_test
