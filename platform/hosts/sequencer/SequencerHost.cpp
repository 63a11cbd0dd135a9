#include "platform/hosts/sequencer/SequencerHost.h"

#include "platform/com/libloaderapi.h"
#include "platform/win32/errors.h"

namespace sequencer {

namespace {
const UnknownTable& Unknown(Object* object) { return *static_cast<const UnknownTable*>(object->table); }
}  // namespace

HostObject::HostObject(const HostObject& other) : fObject(other.fObject) {
  if (fObject) Unknown(fObject).AddRef(fObject);
}

HostObject& HostObject::operator=(const HostObject& other) {
  if (this != &other) {
    HostObject copy(other);
    std::swap(fObject, copy.fObject);
  }
  return *this;
}

HostObject::HostObject(HostObject&& other) noexcept : fObject(other.fObject) { other.fObject = nullptr; }

HostObject& HostObject::operator=(HostObject&& other) noexcept {
  if (this != &other) {
    Release();
    fObject = other.fObject;
    other.fObject = nullptr;
  }
  return *this;
}

HostObject::~HostObject() { Release(); }

HRESULT HostObject::Query(REFIID iid, HostObject& out) const {
  void* raw = nullptr;
  const HRESULT result = Unknown(fObject).QueryInterface(fObject, iid, &raw);
  out = HostObject(raw);
  return result;
}

ULONG HostObject::AddRef() const { return Unknown(fObject).AddRef(fObject); }

ULONG HostObject::Release() {
  if (!fObject) return 0;
  Object* object = fObject;
  fObject = nullptr;
  return Unknown(object).Release(object);
}

// ---- formats ----

HRESULT HostFormat::GetName(WCHAR* buffer, uint32_t bytes) const {
  return Table<FormatTable>().GetName(fObject, buffer, bytes);
}

std::u16string HostFormat::Name() const {
  WCHAR buffer[256] = {};
  if (GetName(buffer, sizeof buffer) != S_OK) return std::u16string();
  return std::u16string(buffer);
}

int32_t HostFormat::Width() const { return Table<FormatTable>().GetWidth(fObject); }
int32_t HostFormat::Height() const { return Table<FormatTable>().GetHeight(fObject); }
uint32_t HostFormat::BytesPerFrame() const { return Table<FormatTable>().GetBytesPerFrame(fObject); }
uint32_t HostFormat::FourCC() const { return Table<FormatTable>().GetFourCC(fObject); }
bool HostFormat::IsHD() const { return Table<FormatTable>().IsHD(fObject); }

HRESULT HostFormat::GetFrameRate(int32_t index, double* rate) const {
  return Table<FormatTable>().GetFrameRate(fObject, index, rate);
}

std::vector<double> HostFormat::FrameRates() const {
  std::vector<double> rates;
  double rate = 0;
  for (int32_t i = 0; GetFrameRate(i, &rate) == S_OK; ++i) rates.push_back(rate);
  return rates;
}

bool HostFormat::CanCompress() const { return Table<FormatTable>().CanCompress(fObject); }

HRESULT HostFormat::Compress(const void* source, void* destination, uint32_t sourceBytes,
                             uint32_t destinationBytes) const {
  return Table<FormatTable>().Compress(fObject, source, destination, sourceBytes, destinationBytes);
}

int32_t HostFormat::ScanType() const { return Table<FormatTable>().GetScanType(fObject); }

// ---- devices ----

HRESULT HostDevice::GetName(WCHAR* buffer, uint32_t bytes) const {
  return Table<DeviceTable>().GetName(fObject, buffer, bytes);
}

std::u16string HostDevice::Name() const {
  WCHAR buffer[256] = {};
  if (GetName(buffer, sizeof buffer) != S_OK) return std::u16string();
  return std::u16string(buffer);
}

uint32_t HostDevice::SoftwareID() const {
  uint32_t id = 0;
  Table<DeviceTable>().GetSoftwareID(fObject, &id);
  return id;
}

HRESULT HostDevice::GetFormat(int32_t index, HostFormat& format) const {
  Object* raw = nullptr;
  const HRESULT result = Table<DeviceTable>().GetFormat(fObject, index, &raw);
  format = HostFormat(raw);
  return result;
}

std::vector<HostFormat> HostDevice::Formats(HRESULT* error) const {
  std::vector<HostFormat> formats;
  for (int32_t i = 0;; ++i) {
    HostFormat format;
    const HRESULT result = GetFormat(i, format);
    if (result != S_OK) {
      if (error) *error = result;
      break;
    }
    formats.push_back(std::move(format));
  }
  return formats;
}

HRESULT HostDevice::StartPlayback(const HostFormat& format, double rate) const {
  return Table<DeviceTable>().StartPlayback(fObject, format.get(), rate);
}
HRESULT HostDevice::StopPlayback() const { return Table<DeviceTable>().StopPlayback(fObject); }
HRESULT HostDevice::GetVideoClientName(WCHAR* buffer, uint32_t bytes) const {
  return Table<DeviceTable>().GetVideoClientName(fObject, buffer, bytes);
}
HRESULT HostDevice::SubmitFrame(const void* data, uint32_t bytes, int32_t number, bool dropFrame,
                                int64_t* time) const {
  return Table<DeviceTable>().SubmitFrame(fObject, data, bytes, number, dropFrame, time);
}
HRESULT HostDevice::SubmitBlackFrame(int32_t number, bool dropFrame, int64_t* time) const {
  return Table<DeviceTable>().SubmitBlackFrame(fObject, number, dropFrame, time);
}
HRESULT HostDevice::GetFieldOrder(int32_t* order) const { return Table<DeviceTable>().GetFieldOrder(fObject, order); }
HRESULT HostDevice::UseInternalReference() const { return Table<DeviceTable>().UseInternalReference(fObject); }
HRESULT HostDevice::SetLowLatency(int32_t on) const { return Table<DeviceTable>().SetLowLatency(fObject, on); }
HRESULT HostDevice::StartCapture(const HostFormat& format, double rate) const {
  return Table<DeviceTable>().StartCapture(fObject, format.get(), rate);
}
HRESULT HostDevice::StopCapture() const { return Table<DeviceTable>().StopCapture(fObject); }
HRESULT HostDevice::ReadCapturedFrame(void* buffer, uint32_t bytes, int64_t* time) const {
  return Table<DeviceTable>().ReadCapturedFrame(fObject, buffer, bytes, time);
}
HRESULT HostDevice::GetInputFormat(int32_t* height, int32_t* scanType, double* rate) const {
  return Table<DeviceTable>().GetInputFormat(fObject, height, scanType, rate);
}
HRESULT HostDevice::GetInputAudioRate(double* rate) const {
  return Table<DeviceTable>().GetInputAudioRate(fObject, rate);
}

// ---- the list and the plug-in ----

HRESULT HostDeviceList::GetDevice(int32_t index, HostDevice& device) const {
  Object* raw = nullptr;
  const HRESULT result = Table<DeviceListTable>().GetDevice(fObject, index, &raw);
  device = HostDevice(raw);
  return result;
}

std::vector<HostDevice> HostDeviceList::Devices() const {
  std::vector<HostDevice> devices;
  for (int32_t i = 0;; ++i) {
    HostDevice device;
    if (GetDevice(i, device) != S_OK) break;
    devices.push_back(std::move(device));
  }
  return devices;
}

HRESULT HostPlugIn::CreateDeviceList(HostDeviceList& list) const {
  Object* raw = nullptr;
  const HRESULT result = Table<PlugInTable>().CreateDeviceList(fObject, &raw);
  list = HostDeviceList(raw);
  return result;
}

bool InstallPlugIn(const std::string& builtModule, std::u16string_view windowsPath) {
  if (!platform::com::InstallModule(builtModule, windowsPath)) return false;
  return platform::com::RegisterInprocServer(kVideoPlugInClass, windowsPath) == ERROR_SUCCESS;
}

HRESULT CreatePlugIn(HostPlugIn& plugIn) {
  void* raw = nullptr;
  const HRESULT result = CoCreateInstance(kVideoPlugInClass, nullptr, CLSCTX_INPROC_SERVER, kIPlugIn, &raw);
  plugIn = HostPlugIn(raw);
  return result;
}

// ---- the player and the reader ----

FramePlayer::FramePlayer(const HostDevice& device, const HostFormat& format, double frameRate, bool dropFrame)
    : fDevice(device), fFormat(format), fFrameRate(frameRate), fDropFrame(dropFrame) {}

void FramePlayer::FillPicture(std::vector<uint8_t>& picture, int32_t number) {
  const uint8_t low = static_cast<uint8_t>(number & 0xFF);
  const uint8_t high = static_cast<uint8_t>((number >> 8) & 0xFF);
  for (size_t i = 0; i + 1 < picture.size(); i += 2) {
    picture[i] = low;
    picture[i + 1] = high;
  }
}

std::vector<PlayedFrame> FramePlayer::Play(int32_t first, int count, void (*advance)(double)) {
  std::vector<PlayedFrame> played;
  std::vector<uint8_t> picture(fFormat.BytesPerFrame());
  for (int i = 0; i < count; ++i) {
    PlayedFrame frame;
    frame.number = first + i;
    FillPicture(picture, frame.number);
    frame.result = fDevice.SubmitFrame(picture.data(), static_cast<uint32_t>(picture.size()), frame.number,
                                       fDropFrame, &frame.time);
    played.push_back(frame);
    if (advance && fFrameRate > 0) advance(1.0 / fFrameRate);
  }
  return played;
}

std::vector<CapturedFrame> ReadCapturedFrames(const HostDevice& device, uint32_t bytesPerFrame, int count) {
  std::vector<CapturedFrame> frames;
  for (int i = 0; i < count; ++i) {
    CapturedFrame frame;
    frame.picture.assign(bytesPerFrame, 0);
    if (device.ReadCapturedFrame(frame.picture.data(), bytesPerFrame, &frame.time) != S_OK) break;
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace sequencer
