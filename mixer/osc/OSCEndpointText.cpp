#include "mixer/osc/OSCEndpointText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

#include "mixer/osc/OSCText.h"

namespace {

UString Ascii(const std::string& text) { return UString(text.c_str(), UString::kASCII); }

std::string AddressText(uint32_t a) {
  char text[48];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", int(a >> 24), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF),
                int(a & 0xFF));
  return text;
}

// Reads the numbers after `prefix`; answers how many were read.
int ScanNumbers(const UString& text, const char* prefix, int numbers[5]) {
  const std::string bytes = OSCTo7Bit(text);
  const std::string pattern = std::string(prefix) + "%d.%d.%d.%d:%d";
  const int read = std::sscanf(bytes.c_str(), pattern.c_str(), &numbers[0], &numbers[1], &numbers[2],
                               &numbers[3], &numbers[4]);
  return read < 0 ? 0 : read;
}

}  // namespace

bool QRFX_GetHostByName(const UString& hostName, OSCEndpoint& endpoint) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  if (getaddrinfo(OSCTo7Bit(hostName).c_str(), "0", &hints, &result) != 0 || !result) return false;
  const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  const uint32_t a = ntohl(address->sin_addr.s_addr), p = ntohs(address->sin_port);
  endpoint.address = a == 0 ? OSCEndpoint::kNone : a;
  endpoint.port = p == 0 ? OSCEndpoint::kNone : p;
  freeaddrinfo(result);
  return true;
}

UString FormatIPv4(const OSCEndpoint& endpoint) {
  if (endpoint.address == OSCEndpoint::kNone) return Ascii("<any>");
  return Ascii(AddressText(endpoint.address));
}

UString FormatEndpoint(const OSCEndpoint& endpoint) {
  const std::string address =
      endpoint.address == OSCEndpoint::kNone ? "<any>" : AddressText(endpoint.address);
  const std::string port = endpoint.port == OSCEndpoint::kNone ? "<any>" : std::to_string(int(endpoint.port));
  return Ascii(address + ":" + port);
}

UString FormatPort(const OSCEndpoint& endpoint) { return Ascii(std::to_string(endpoint.port)); }

bool ParseEndpoint(const UString& text, const char* prefix, OSCEndpoint& endpoint) {
  int n[5];
  if (ScanNumbers(text, prefix, n) != 5) return false;
  // A number out of its field's range would make another endpoint than the
  // one written; such text is no endpoint.
  for (int i = 0; i < 4; ++i)
    if (n[i] < 0 || n[i] > 255) return false;
  if (n[4] < 0 || n[4] > 65535) return false;
  endpoint.address = uint32_t(n[0]) << 24 | uint32_t(n[1]) << 16 | uint32_t(n[2]) << 8 | uint32_t(n[3]);
  endpoint.port = uint32_t(n[4]);
  return true;
}

bool HasManualAddressPrefix(const UString& name) {
  int n[5];
  return ScanNumbers(name, "IP=", n) >= 4;
}

bool IsManualClientName(const UString& name) {
  OSCEndpoint endpoint;
  return ParseEndpoint(name, "IP=", endpoint);
}
