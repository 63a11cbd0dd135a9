// The video services of the machine as the video library lists them: its
// complete service factory (every PCI card before every FireWire unit),
// each service's short name, software ID and firmware-update mode, and a
// configuration that is the library's own, heard through its listener.
#pragma once

#include "video/lib/VideoServiceFactory.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class LibraryVideoServices : public VideoServiceSource {
 public:
  LibraryVideoServices();
  ~LibraryVideoServices() override;

  void UpdateServiceList() override;
  int GetNumServices() override;
  ConsoleVideoService GetNthService(int index) override;

  // Lets go of the library's process-wide driver clients (the PCI service
  // host and the FireWire video session), as before the drivers stop. A
  // later look at the services opens them again.
  static void CloseDriverClients();
  // The console's view of one library service.
  static ConsoleVideoService ServiceOf(const VideoService& service);

 private:
  CompleteVideoServiceFactory fFactory;
};

}  // namespace Orvanta
