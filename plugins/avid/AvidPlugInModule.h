// The Open I/O plug-in's module-wide state: the module handle, the host's
// log that the error reporter writes through, the count of live plug-in
// objects (interlocked), and the source of the PCI video services.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/hosts/avid/ACFInterfaces.h"

class VideoServiceFactory;

namespace AvidPlugIn {

using acf::ACFRESULT;

void SetModuleHandle(HMODULE module);
HMODULE GetModuleHandle();

// The kept log (one reference), or null; SetHostLog adds a reference to the
// new one and releases the old.
void SetHostLog(acf::HostLog* log);
acf::HostLog* GetHostLog();

void LiveObjectAdded();
void LiveObjectRemoved();
long LiveObjects();

// Reports a failure through the kept log: the file cut after its last "/"
// (else "\") as the source "ZARN/<file>", the line and the message; answers
// the code, or kNoLog when there is no log.
ACFRESULT ReportError(ACFRESULT code, const char* file, int line, const char* message);

// Makes the factory of the PCI video services; by default the video
// library's PCI factory without a listener.
using ServiceFactoryMaker = std::function<std::unique_ptr<VideoServiceFactory>()>;
void SetServiceFactoryMaker(ServiceFactoryMaker maker);
std::unique_ptr<VideoServiceFactory> MakeServiceFactory();

// The plug-in objects' common base: the reference count (interlocked), the
// live-object count and the initialise hook.
class CACFUnknown : public acf::IACFUnknown {
 public:
  CACFUnknown();
  virtual ~CACFUnknown();
  CACFUnknown(const CACFUnknown&) = delete;
  CACFUnknown& operator=(const CACFUnknown&) = delete;

  uint32_t AddRef() override;
  uint32_t Release() override;
  virtual ACFRESULT InitializeHook(acf::IACFUnknown* host);

 private:
  volatile LONG fRefs = 0;
};

}  // namespace AvidPlugIn
