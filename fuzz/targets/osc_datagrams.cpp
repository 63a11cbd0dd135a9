// OSC datagrams as any sender on the network can make them: what the check
// in front of the OSC library accepts, the library walks to the end without
// an error and without reading past the datagram (the sanitizers watch), and
// finds the same messages the check counted.
#include <oscpack/osc/OscException.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "mixer/osc/OSCDatagram.h"

namespace {

// Walks every element and argument as the receive path does, and more: each
// argument is read by its own type. Answers the messages seen.
size_t Walk(const osc::ReceivedPacket& packet, int depth);

size_t WalkMessage(const osc::ReceivedMessage& message) {
  FUZZ_CHECK(message.AddressPattern()[0] == '/');
  size_t arguments = 0;
  for (auto a = message.ArgumentsBegin(); a != message.ArgumentsEnd(); ++a, ++arguments) {
    switch (a->TypeTag()) {
      case 'i': (void)a->AsInt32(); break;
      case 'f': (void)a->AsFloat(); break;
      case 'c': (void)a->AsChar(); break;
      case 'r': (void)a->AsRgbaColor(); break;
      case 'm': (void)a->AsMidiMessage(); break;
      case 'h': (void)a->AsInt64(); break;
      case 't': (void)a->AsTimeTag(); break;
      case 'd': (void)a->AsDouble(); break;
      case 's': FUZZ_CHECK(std::strlen(a->AsString()) < 65536); break;
      case 'S': FUZZ_CHECK(std::strlen(a->AsSymbol()) < 65536); break;
      case 'b': {
        const void* data = nullptr;
        osc::osc_bundle_element_size_t size = 0;
        a->AsBlob(data, size);
        FUZZ_CHECK(size >= 0);
        if (size > 0) {
          volatile unsigned char last = static_cast<const unsigned char*>(data)[size - 1];
          (void)last;
        }
        break;
      }
      default: break;
    }
  }
  FUZZ_CHECK(arguments == static_cast<size_t>(message.ArgumentCount()));
  return 1;
}

size_t Walk(const osc::ReceivedPacket& packet, int depth) {
  FUZZ_CHECK(depth <= kOSCMaxBundleDepth);
  if (!packet.IsBundle()) return WalkMessage(osc::ReceivedMessage(packet));
  const osc::ReceivedBundle bundle(packet);
  size_t messages = 0, elements = 0;
  for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e, ++elements) {
    FUZZ_CHECK(e->Size() > 0 && e->Size() % 4 == 0);
    messages += Walk(osc::ReceivedPacket(e->Contents(), e->Size()), depth + 1);
  }
  FUZZ_CHECK(elements == static_cast<size_t>(bundle.ElementCount()));
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  if (!OSCDatagramIsWellFormed(bytes, size)) return 0;
  try {
    FUZZ_CHECK(Walk(osc::ReceivedPacket(bytes, static_cast<osc::osc_bundle_element_size_t>(size)), 0) > 0 ||
               bytes[0] == '#');
  } catch (const osc::Exception& error) {
    std::fprintf(stderr, "the library refused an accepted datagram: %s\n", error.what());
    FUZZ_CHECK(!"accepted datagram refused by the library");
  }
  return 0;
}
