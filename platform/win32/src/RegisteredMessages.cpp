// The machine's table of registered window messages.
#include "platform/win32/registered_messages.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"
#include "platform/win32/machine_link.h"

namespace platform {
namespace {

constexpr UINT kFirstNumber = 0xC000;
constexpr UINT kLastNumber = 0xFFFF;

struct MessageTable {
  std::mutex lock;
  std::map<std::u16string, UINT> numbers;  // by folded name
};

MessageTable& Table() {
  static auto* table = new MessageTable;
  return *table;
}


}  // namespace

UINT RegisteredMessageNumber(std::u16string_view name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string key = text::FoldCase(name);
  MessageTable& table = Table();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.numbers.find(key);
    if (it != table.numbers.end()) return it->second;
  }
  if (machine::NamedEventsAreTheMachines()) {
    // A number never changes once given: the program keeps it.
    const UINT number = machine::MachineMessageNumber(name);
    if (!number) return 0;
    std::lock_guard<std::mutex> guard(table.lock);
    return table.numbers.emplace(key, number).first->second;
  }
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.numbers.find(key);
  if (it != table.numbers.end()) return it->second;
  if (table.numbers.size() > kLastNumber - kFirstNumber) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UINT number = kFirstNumber + static_cast<UINT>(table.numbers.size());
  table.numbers.emplace(key, number);
  return number;
}

}  // namespace platform
