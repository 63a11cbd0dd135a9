#include "plugins/avid/AvidPlugInModule.h"

#include <mutex>
#include <string>

#include "platform/win32/sync.h"
#include "video/lib/VideoServiceFactory.h"

namespace AvidPlugIn {

namespace {
HMODULE gModule = nullptr;
std::mutex gLogMutex;
acf::HostLog* gLog = nullptr;
volatile LONG gLive = 0;
std::mutex gMakerMutex;
ServiceFactoryMaker gMaker;
}  // namespace

void SetModuleHandle(HMODULE module) { gModule = module; }
HMODULE GetModuleHandle() { return gModule; }

void SetHostLog(acf::HostLog* log) {
  if (log) log->AddRef();
  acf::HostLog* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLogMutex);
    old = gLog;
    gLog = log;
  }
  if (old) old->Release();
}

acf::HostLog* GetHostLog() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gLog;
}

void LiveObjectAdded() { InterlockedIncrement(&gLive); }
void LiveObjectRemoved() { InterlockedDecrement(&gLive); }
long LiveObjects() { return InterlockedCompareExchange(&gLive, 0, 0); }

ACFRESULT ReportError(ACFRESULT code, const char* file, int line, const char* message) {
  acf::HostLog* log = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLogMutex);
    log = gLog;
    if (log) log->AddRef();
  }
  if (!log) return acf::kNoLog;
  std::string name = file ? file : "";
  size_t cut = name.rfind('/');
  if (cut == std::string::npos) cut = name.rfind('\\');
  if (cut != std::string::npos) name = name.substr(cut + 1);
  const std::string source = "ZARN/" + name;
  log->Log(code, source.c_str(), line, message ? message : "");
  log->Release();
  return code;
}

void SetServiceFactoryMaker(ServiceFactoryMaker maker) {
  std::lock_guard<std::mutex> lock(gMakerMutex);
  gMaker = std::move(maker);
}

std::unique_ptr<VideoServiceFactory> MakeServiceFactory() {
  {
    std::lock_guard<std::mutex> lock(gMakerMutex);
    if (gMaker) return gMaker();
  }
  // Every video service, PCI and FireWire: the listing skips the units
  // the plug-in does not serve (the Quiven3), so the Quiven4 is offered
  // through its FireWire adaptor.
  return std::make_unique<CompleteVideoServiceFactory>(nullptr);
}

CACFUnknown::CACFUnknown() { LiveObjectAdded(); }
CACFUnknown::~CACFUnknown() { LiveObjectRemoved(); }

uint32_t CACFUnknown::AddRef() { return static_cast<uint32_t>(InterlockedIncrement(&fRefs)); }

uint32_t CACFUnknown::Release() {
  const LONG left = InterlockedDecrement(&fRefs);
  if (left == 0) delete this;
  return static_cast<uint32_t>(left);
}

ACFRESULT CACFUnknown::InitializeHook(acf::IACFUnknown*) { return acf::kOK; }

}  // namespace AvidPlugIn
