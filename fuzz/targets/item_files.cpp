// Item files (preferences, item documents) as a user or another program may
// leave them: an item tree that was read writes bytes that read back into a
// tree writing the very same bytes. A file that is no item file is refused
// with the framework's error (-50) and nothing else.
#include <memory>
#include <sstream>
#include <string>

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "fuzz/FuzzCheck.h"

namespace {

// Empty when the bytes are refused.
std::shared_ptr<Orvanta::ContainerItem> Read(const std::string& bytes) {
  std::istringstream stream(bytes);
  try {
    return Orvanta::ReadItemStream(&stream);
  } catch (int error) {
    FUZZ_CHECK(error == -50);
    return nullptr;
  }
}

std::string Write(const std::shared_ptr<Orvanta::ContainerItem>& tree) {
  std::ostringstream bytes;
  Orvanta::Item::WriteDocument(tree, &bytes);
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::shared_ptr<Orvanta::ContainerItem> tree = Read(std::string(reinterpret_cast<const char*>(data), size));
  if (!tree) return 0;
  const std::string first = Write(tree);
  const std::shared_ptr<Orvanta::ContainerItem> again = Read(first);
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(Write(again) == first);
  return 0;
}
