// The one process-wide service host of the USB interface family, on the
// control device "\\.\ZARNPennaplexServiceHost", created on first use with
// one notification port and closed until the service enumeration opens it.
#pragma once

#include "mixer/Source/Device/usb/UserServiceHost.h"

class PXUserServiceHost : public UserServiceHost {
 public:
  static constexpr const char16_t* kDeviceName = u"ZARNPennaplexServiceHost";

  // The process-wide host (created on the first call, destroyed at exit).
  static PXUserServiceHost& Instance();

 private:
  PXUserServiceHost();
};
