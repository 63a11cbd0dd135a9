// A failure the console cannot draw without: a missing bitmap resource, the
// alpha blend module or an off-screen picture.
#pragma once

#include <stdexcept>
#include <string>

namespace smpte_console {

class DrawingError : public std::runtime_error {
 public:
  explicit DrawingError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace smpte_console
