// The process's one registration with the FireWire video driver: made when
// the first VideoDriverClient registers, dropped when the last one goes,
// and the fan-out of every driver notification to the listed clients, in
// registration order, under the library's global mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VideoDriverClient;

class DriverClient {
 public:
  static DriverClient& Instance();
  ~DriverClient();

  // Lists the client, registering the process first when it is the first;
  // false, listing nothing, when the registration is refused.
  bool AddClient(VideoDriverClient* client);
  void RemoveClient(VideoDriverClient* client);
  // Unregisters the process when no client is listed.
  void UnregisterIfUnused();
  // The callback registered with the driver (context: the DriverClient).
  static void DispatchNotification(void* context, uint32_t code, uint32_t node, uint32_t a, uint32_t b);

  uint32_t GetClientID() const { return fClientID; }
  size_t ListedClients() const { return fClients.size(); }

 private:
  DriverClient() = default;

  uint32_t fClientID = 0;
  std::vector<VideoDriverClient*> fClients;
};
