// The machine's messages as any program (or anything that can reach the
// socket) may send them: the decoder takes the bytes one message after
// another; each decoded message encodes to exactly the bytes it came from,
// and once the decoder calls the input malformed the header is one the table
// refuses.
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/win32/machine_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace m = platform::machine;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    m::Message message;
    size_t used = 0;
    const m::DecodeResult result = m::Decode(rest, &message, &used);
    if (result == m::DecodeResult::kNeedMore) break;
    size_t body = 0;
    if (result == m::DecodeResult::kMalformed) {
      FUZZ_CHECK(rest.size() < m::kHeaderSize || m::CheckHeader(rest, &body) == nullptr);
      break;
    }
    FUZZ_CHECK(used >= m::kHeaderSize && used <= rest.size());
    FUZZ_CHECK(m::CheckHeader(rest, &body) != nullptr && body + m::kHeaderSize == used);
    FUZZ_CHECK(m::Encode(message) == rest.substr(0, used));
    rest.remove_prefix(used);
  }
  return 0;
}
