#include "video/lib/VideoServiceImpl.h"

#include "video/lib/AudioClass.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireCaptureMode.h"
#include "video/lib/firewire/FireWirePlaybackMode.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/RS422Port.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/pci/PCIAudioClass.h"
#include "video/lib/pci/PCIPlaybackMode.h"
#include "video/lib/pci/PCISony9PinPort.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/PCIVideoIsoc.h"
#include "video/lib/pci/PCIVideoMode.h"

// The configurations, engines, modes, formats, audio objects, firmware
// updater and deck ports of both families are made by the classes that
// implement them; until those are part of the library, the operations
// that would hand one out answer as a query that found nothing (an empty
// handle or pointer). Formats come from each family's table.

VideoServiceImpl::VideoServiceImpl(int32_t service, uint32_t softwareID) : fService(service), fSoftwareID(softwareID) {}

VideoServiceImpl::~VideoServiceImpl() = default;

// ---- PCI ----

PCIVideoServiceImpl::PCIVideoServiceImpl(int32_t service, uint32_t softwareID, bool firmwareUpdateMode,
                                         bool thunderbolt)
    : VideoServiceImpl(service, softwareID), fFirmwareUpdateMode(firmwareUpdateMode), fThunderbolt(thunderbolt) {}

std::unique_ptr<VideoServiceImpl> PCIVideoServiceImpl::Clone() const {
  auto copy = std::make_unique<PCIVideoServiceImpl>(fService, fSoftwareID, fFirmwareUpdateMode, fThunderbolt);
  copy->fHotSwappable = fHotSwappable;
  return copy;
}

UString PCIVideoServiceImpl::GetName() const {
  switch (fSoftwareID) {
    case 1: return UString(u"ZARN Sarvex");
    case 2: return UString(u"ZARN Gantrel-SDI");
    default: return UString(u"Unknown Device");
  }
}

UString PCIVideoServiceImpl::GetShortName() const {
  switch (fSoftwareID) {
    case 1: return UString(u"Sarvex");
    case 2: return UString(u"Gantrel-SDI");
    default: return UString(u"Unknown Device");
  }
}

bool PCIVideoServiceImpl::InFirmwareUpdateMode() const { return fFirmwareUpdateMode; }

bool PCIVideoServiceImpl::IsHotSwappable() const {
  if (fHotSwappable < 0) fHotSwappable = 0;
  return fHotSwappable != 0;
}

bool PCIVideoServiceImpl::IsThunderboltDevice() const { return fThunderbolt; }

VideoConfigPtr PCIVideoServiceImpl::CreateVideoConfig(const VideoService& service) const {
  // A card in firmware-update mode has no configuration.
  if (fFirmwareUpdateMode) return VideoConfigPtr();
  return VideoConfigPtr(new PCIVideoConfig(service));
}

VideoIsocPtr PCIVideoServiceImpl::CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const {
  return VideoIsocPtr(new PCIVideoIsoc(config, priority));
}

std::unique_ptr<VideoMode> PCIVideoServiceImpl::CreateCaptureMode(VideoIsoc& isoc) const {
  return std::make_unique<PCICaptureMode>(isoc);
}

std::unique_ptr<VideoMode> PCIVideoServiceImpl::CreatePlaybackMode(VideoIsoc& isoc) const {
  return std::make_unique<PCIPlaybackMode>(isoc);
}

std::unique_ptr<VideoFormatImpl> PCIVideoServiceImpl::CreateVideoFormatImpl(unsigned long fourCC,
                                                                            VideoFormat::Flags flags) const {
  return std::make_unique<PCIVideoFormat>(fourCC, flags);
}

VideoFormat PCIVideoServiceImpl::GetNthPlaybackFormat(unsigned long n) const {
  return PCIVideoFormat::GetNthPlaybackFormat(n);
}

unsigned long PCIVideoServiceImpl::GetNumberOfPlaybackFormats() const { return kPlaybackFormats; }

std::unique_ptr<AudioClass> PCIVideoServiceImpl::CreateAudioObject(VideoConfigPtr config) const {
  return std::make_unique<PCIAudioClass>(config);
}

std::unique_ptr<FirmwareUpdater> PCIVideoServiceImpl::CreateFirmwareUpdater(const VideoService&) const {
  return nullptr;
}

std::unique_ptr<Sony9PinPort> PCIVideoServiceImpl::CreateSony9PinPort(VideoConfigPtr config) const {
  return std::make_unique<PCISony9PinPort>(config);
}

// ---- FireWire ----

FireWireVideoServiceImpl::FireWireVideoServiceImpl(int32_t node, uint32_t softwareID)
    : VideoServiceImpl(node, softwareID) {}

std::unique_ptr<VideoServiceImpl> FireWireVideoServiceImpl::Clone() const {
  return std::make_unique<FireWireVideoServiceImpl>(fService, fSoftwareID);
}

UString FireWireVideoServiceImpl::GetName() const {
  switch (fSoftwareID) {
    case 20: return UString(u"ZARN Quiven3");
    case 36: return UString(u"ZARN Quiven4");
    default: return UString(u"Unknown Device");
  }
}

UString FireWireVideoServiceImpl::GetShortName() const {
  switch (fSoftwareID) {
    case 20: return UString(u"Quiven3");
    case 36: return UString(u"Quiven4");
    default: return UString(u"Unknown Device");
  }
}

bool FireWireVideoServiceImpl::InFirmwareUpdateMode() const { return false; }
bool FireWireVideoServiceImpl::IsHotSwappable() const { return true; }
bool FireWireVideoServiceImpl::IsThunderboltDevice() const { return false; }

VideoConfigPtr FireWireVideoServiceImpl::CreateVideoConfig(const VideoService& service) const {
  return VideoConfigPtr(new FireWireVideoConfig(service));
}

VideoIsocPtr FireWireVideoServiceImpl::CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const {
  return VideoIsocPtr(new FireWireVideoIsoc(config, priority));
}

std::unique_ptr<VideoMode> FireWireVideoServiceImpl::CreateCaptureMode(VideoIsoc& isoc) const {
  return std::unique_ptr<VideoMode>(new FireWireCaptureMode(isoc));
}

std::unique_ptr<VideoMode> FireWireVideoServiceImpl::CreatePlaybackMode(VideoIsoc& isoc) const {
  return std::unique_ptr<VideoMode>(new FireWirePlaybackMode(isoc));
}

std::unique_ptr<VideoFormatImpl> FireWireVideoServiceImpl::CreateVideoFormatImpl(unsigned long fourCC,
                                                                                 VideoFormat::Flags flags) const {
  return std::make_unique<FireWireVideoFormat>(fourCC, flags);
}

VideoFormat FireWireVideoServiceImpl::GetNthPlaybackFormat(unsigned long n) const {
  return FireWireVideoFormat::GetNthPlaybackFormat(n);
}

unsigned long FireWireVideoServiceImpl::GetNumberOfPlaybackFormats() const { return kPlaybackFormats; }

std::unique_ptr<AudioClass> FireWireVideoServiceImpl::CreateAudioObject(VideoConfigPtr) const { return nullptr; }

// The FireWire interfaces have no firmware updater.
std::unique_ptr<FirmwareUpdater> FireWireVideoServiceImpl::CreateFirmwareUpdater(const VideoService&) const {
  return nullptr;
}

// The deck port of the interface's RS-422 node; the configuration is not
// used.
std::unique_ptr<Sony9PinPort> FireWireVideoServiceImpl::CreateSony9PinPort(VideoConfigPtr) const {
  return std::make_unique<zarnfw::RS422Port>();
}
