// The effects-mixer message parser against a decoder of the grammar written
// here: the stream, cut into pieces the input chooses, gives exactly the
// calls (and the failures) the grammar gives. Padding zeros between
// messages; 'b' 'B' 'e' 'a' alone; 'i' value address; 'f' address float;
// 'I' count address bytes; 'F' count address floats; 'd' count characters;
// '#' address value; any other token fails the call, which forgets the
// half-read message and the rest of its bytes. Addresses and floats are
// little-endian.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/model/wire/QuorlaParamHandler.h"

namespace {

using Log = std::vector<std::string>;

std::string Hex(uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

class Recorder : public QuorlaParamHandler {
 public:
  void BeginBatch() override { log.push_back("b"); }
  void BeginBatchB() override { log.push_back("B"); }
  void EndBatch() override { log.push_back("e"); }
  void All() override { log.push_back("a"); }
  void HandleByte(uint32_t address, uint8_t byte) override { log.push_back("i" + Hex(address) + Hex(byte)); }
  void HandleBytes(uint32_t address, uint8_t count, const uint8_t* bytes) override {
    std::string entry = "I" + Hex(address) + Hex(count);
    for (uint32_t i = 0; i < count; ++i) entry += Hex(bytes[i]);
    log.push_back(entry);
  }
  void HandleFloat(uint32_t address, float value) override {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    log.push_back("f" + Hex(address) + Hex(bits));
  }
  void HandleFloats(uint32_t address, uint8_t count, const float* values) override {
    std::string entry = "F" + Hex(address) + Hex(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t bits;
      std::memcpy(&bits, values + i, 4);
      entry += Hex(bits);
    }
    log.push_back(entry);
  }
  void HandleText(const char* text) override { log.push_back(std::string("d") + text); }
  void HandleHash(uint32_t word, uint8_t byte) override { log.push_back("#" + Hex(word) + Hex(byte)); }
  Log log;
};

uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The grammar's reading of `stream` fed in `pieces`: the calls, and for
// each piece whether the parser must answer true.
class Reference {
 public:
  bool Feed(const uint8_t* bytes, size_t length) {
    fPending.insert(fPending.end(), bytes, bytes + length);
    size_t at = 0;
    while (at < fPending.size()) {
      const size_t used = Message(fPending.data() + at, fPending.size() - at);
      if (used == kBad) {
        fPending.clear();
        return false;
      }
      if (used == 0) break;  // the rest waits for more bytes
      at += used;
    }
    fPending.erase(fPending.begin(), fPending.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }
  Log log;

 private:
  static constexpr size_t kBad = ~size_t{0};

  // Bytes of the whole message at p (logged), 0 when it is not all there.
  size_t Message(const uint8_t* p, size_t n) {
    switch (p[0]) {
      case 0: return 1;
      case 'b': case 'B': case 'e': case 'a':
        log.push_back(std::string(1, static_cast<char>(p[0])));
        return 1;
      case 'i':
        if (n < 6) return 0;
        log.push_back("i" + Hex(U32(p + 2)) + Hex(p[1]));
        return 6;
      case 'f':
        if (n < 9) return 0;
        log.push_back("f" + Hex(U32(p + 1)) + Hex(U32(p + 5)));
        return 9;
      case '#':
        if (n < 6) return 0;
        log.push_back("#" + Hex(U32(p + 1)) + Hex(p[5]));
        return 6;
      case 'I': {
        if (n < 2 || n < size_t{6} + p[1]) return 0;
        std::string entry = "I" + Hex(U32(p + 2)) + Hex(p[1]);
        for (uint32_t i = 0; i < p[1]; ++i) entry += Hex(p[6 + i]);
        log.push_back(entry);
        return size_t{6} + p[1];
      }
      case 'F': {
        if (n < 2 || n < size_t{6} + 4u * p[1]) return 0;
        std::string entry = "F" + Hex(U32(p + 2)) + Hex(p[1]);
        for (uint32_t i = 0; i < p[1]; ++i) entry += Hex(U32(p + 6 + 4 * i));
        log.push_back(entry);
        return size_t{6} + 4u * p[1];
      }
      case 'd': {
        if (n < 2 || n < size_t{2} + p[1]) return 0;
        const std::string text(reinterpret_cast<const char*>(p + 2), p[1]);
        log.push_back("d" + std::string(text.c_str()));
        return size_t{2} + p[1];
      }
      default:
        return kBad;
    }
  }

  std::vector<uint8_t> fPending;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first three bytes choose the pieces' lengths, the rest is the stream.
  const size_t pattern[3] = {size_t{data[0]} % 17 + 1, size_t{data[1]} % 17 + 1, size_t{data[2]} % 300 + 1};
  const uint8_t* stream = data + 3;
  const size_t length = size - 3;
  Recorder recorder;
  QuorlaParamMsgParser parser(&recorder);
  Reference reference;
  size_t at = 0;
  for (int piece = 0; at < length; ++piece) {
    const size_t n = std::min(pattern[piece % 3], length - at);
    // Each piece in a block of its own size: a read past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
    std::memcpy(copy.get(), stream + at, n);
    const bool parsed = parser.Parse(copy.get(), static_cast<uint32_t>(n));
    FUZZ_CHECK(parsed == reference.Feed(stream + at, n));
    FUZZ_CHECK(recorder.log == reference.log);
    at += n;
  }
  return 0;
}
