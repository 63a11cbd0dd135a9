// Helpers of the fuzz targets that need a machine of their own per input.
#pragma once

#include <string>

namespace fuzz {

// Points the machine at a new empty root for the scope and back at the
// previous one afterwards, removing the folder: no input sees what the one
// before it left.
class FreshMachineRoot {
 public:
  FreshMachineRoot();
  ~FreshMachineRoot();
  FreshMachineRoot(const FreshMachineRoot&) = delete;
  FreshMachineRoot& operator=(const FreshMachineRoot&) = delete;
  const std::string& Path() const { return fPath; }

 private:
  std::string fPrevious;
  std::string fPath;
};

}  // namespace fuzz
