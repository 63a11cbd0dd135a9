// The sequencer as its video plug-in sees it: the installer's registration
// of the plug-in's class, the creation of the plug-in with CoCreateInstance,
// and callers of the plug-in's interfaces that call each operation by its
// slot in the object's table, as the sequencer's own definitions do; a
// player that submits numbered frames with their timecode at the format's
// rate, and a reader of captured frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/objbase.h"

namespace sequencer {

// {E6BADE5B-E703-4672-B167-4AC9C9206747}: the one class the host asks for.
inline constexpr CLSID kVideoPlugInClass = {0xE6BADE5B, 0xE703, 0x4672, {0xB1, 0x67, 0x4A, 0xC9, 0xC9, 0x20, 0x67, 0x47}};
inline constexpr IID kIPlugIn = {0xB3A304AD, 0x33F8, 0x4704, {0x9B, 0x0D, 0xDA, 0x84, 0x3B, 0x5B, 0xB0, 0x6E}};
inline constexpr IID kIDeviceList = {0xF4F7C10D, 0x15EE, 0x426B, {0x88, 0xF4, 0x2E, 0x92, 0x65, 0x6D, 0x6C, 0x6C}};
inline constexpr IID kIDevice = {0x74A61E23, 0x0C53, 0x44E6, {0xBC, 0x37, 0xC6, 0xEB, 0xFE, 0x7D, 0x87, 0x35}};
inline constexpr IID kIDeviceV2 = {0x95D351F3, 0x77CC, 0x49B5, {0xA4, 0x93, 0x47, 0xC5, 0x82, 0xDF, 0x38, 0x95}};
inline constexpr IID kIDeviceV3 = {0xCF4F7ADE, 0x58C5, 0x4B0D, {0x93, 0xB3, 0x71, 0x07, 0x08, 0x0E, 0x38, 0x97}};
inline constexpr IID kIFormat = {0x5F6EE642, 0x71FF, 0x4BC5, {0xB7, 0xC3, 0x1A, 0x43, 0xAE, 0xAE, 0xA9, 0x93}};
inline constexpr IID kIFormatV2 = {0x824E9B41, 0x8FC7, 0x4B0C, {0x87, 0xA5, 0xC2, 0x9B, 0xAD, 0xBD, 0xAA, 0x72}};

// The objects as tables of entries, each taking the object first.
struct Object;
struct UnknownTable {
  HRESULT (*QueryInterface)(Object* self, REFIID iid, void** object);
  ULONG (*AddRef)(Object* self);
  ULONG (*Release)(Object* self);
};
struct PlugInTable {
  UnknownTable unknown;
  HRESULT (*CreateDeviceList)(Object* self, Object** list);
};
struct DeviceListTable {
  UnknownTable unknown;
  HRESULT (*GetDevice)(Object* self, int32_t index, Object** device);
};
struct DeviceTable {
  UnknownTable unknown;
  HRESULT (*GetName)(Object* self, WCHAR* buffer, uint32_t bufferBytes);
  HRESULT (*GetSoftwareID)(Object* self, uint32_t* id);
  HRESULT (*GetFormat)(Object* self, int32_t index, Object** format);
  HRESULT (*StartPlayback)(Object* self, Object* format, double frameRate);
  HRESULT (*StopPlayback)(Object* self);
  HRESULT (*GetVideoClientName)(Object* self, WCHAR* buffer, uint32_t bufferBytes);
  HRESULT (*SubmitFrame)(Object* self, const void* data, uint32_t bytes, int32_t frameNumber, bool dropFrame,
                         int64_t* time);
  HRESULT (*SubmitBlackFrame)(Object* self, int32_t frameNumber, bool dropFrame, int64_t* time);
  HRESULT (*GetFieldOrder)(Object* self, int32_t* order);
  HRESULT (*UseInternalReference)(Object* self);
  HRESULT (*SetLowLatency)(Object* self, int32_t on);
  HRESULT (*StartCapture)(Object* self, Object* format, double frameRate);
  HRESULT (*StopCapture)(Object* self);
  HRESULT (*ReadCapturedFrame)(Object* self, void* buffer, uint32_t bytes, int64_t* time);
  HRESULT (*GetInputFormat)(Object* self, int32_t* height, int32_t* scanType, double* frameRate);
  HRESULT (*GetInputAudioRate)(Object* self, double* rate);
};
struct FormatTable {
  UnknownTable unknown;
  HRESULT (*GetName)(Object* self, WCHAR* buffer, uint32_t bufferBytes);
  int32_t (*GetWidth)(Object* self);
  int32_t (*GetHeight)(Object* self);
  uint32_t (*GetBytesPerFrame)(Object* self);
  uint32_t (*GetFourCC)(Object* self);
  bool (*IsHD)(Object* self);
  HRESULT (*GetFrameRate)(Object* self, int32_t index, double* rate);
  bool (*CanCompress)(Object* self);
  HRESULT (*Compress)(Object* self, const void* source, void* destination, uint32_t sourceBytes,
                      uint32_t destinationBytes);
  int32_t (*GetScanType)(Object* self);
};
struct Object {
  const void* table;
};

constexpr size_t Slot(size_t n) { return n * sizeof(void*); }
static_assert(offsetof(UnknownTable, Release) == Slot(2));
static_assert(offsetof(PlugInTable, CreateDeviceList) == Slot(3));
static_assert(offsetof(DeviceListTable, GetDevice) == Slot(3));
static_assert(offsetof(DeviceTable, GetName) == Slot(3));
static_assert(offsetof(DeviceTable, GetFormat) == Slot(5));
static_assert(offsetof(DeviceTable, SubmitFrame) == Slot(9));
static_assert(offsetof(DeviceTable, UseInternalReference) == Slot(12));
static_assert(offsetof(DeviceTable, SetLowLatency) == Slot(13));
static_assert(offsetof(DeviceTable, ReadCapturedFrame) == Slot(16));
static_assert(offsetof(DeviceTable, GetInputAudioRate) == Slot(18));
static_assert(offsetof(FormatTable, GetName) == Slot(3));
static_assert(offsetof(FormatTable, CanCompress) == Slot(10));
static_assert(offsetof(FormatTable, GetScanType) == Slot(12));

// A held interface pointer of the plug-in: released when it goes.
class HostObject {
 public:
  HostObject() = default;
  explicit HostObject(void* object) : fObject(static_cast<Object*>(object)) {}
  HostObject(const HostObject& other);
  HostObject& operator=(const HostObject& other);
  HostObject(HostObject&& other) noexcept;
  HostObject& operator=(HostObject&& other) noexcept;
  ~HostObject();

  explicit operator bool() const { return fObject != nullptr; }
  Object* get() const { return fObject; }
  void* raw() const { return fObject; }
  HRESULT Query(REFIID iid, HostObject& out) const;
  ULONG AddRef() const;
  ULONG Release();

 protected:
  template <typename T>
  const T& Table() const {
    return *static_cast<const T*>(fObject->table);
  }
  Object* fObject = nullptr;
};

class HostFormat : public HostObject {
 public:
  using HostObject::HostObject;
  HRESULT GetName(WCHAR* buffer, uint32_t bufferBytes) const;
  std::u16string Name() const;
  int32_t Width() const;
  int32_t Height() const;
  uint32_t BytesPerFrame() const;
  uint32_t FourCC() const;
  bool IsHD() const;
  HRESULT GetFrameRate(int32_t index, double* rate) const;
  std::vector<double> FrameRates() const;
  bool CanCompress() const;
  HRESULT Compress(const void* source, void* destination, uint32_t sourceBytes, uint32_t destinationBytes) const;
  int32_t ScanType() const;
};

class HostDevice : public HostObject {
 public:
  using HostObject::HostObject;
  HRESULT GetName(WCHAR* buffer, uint32_t bufferBytes) const;
  std::u16string Name() const;
  uint32_t SoftwareID() const;
  HRESULT GetFormat(int32_t index, HostFormat& format) const;
  // Every format, asked by index until the plug-in says the index is out of
  // range (or fails: `error` then holds its code).
  std::vector<HostFormat> Formats(HRESULT* error = nullptr) const;
  HRESULT StartPlayback(const HostFormat& format, double frameRate) const;
  HRESULT StopPlayback() const;
  HRESULT GetVideoClientName(WCHAR* buffer, uint32_t bufferBytes) const;
  HRESULT SubmitFrame(const void* data, uint32_t bytes, int32_t frameNumber, bool dropFrame, int64_t* time) const;
  HRESULT SubmitBlackFrame(int32_t frameNumber, bool dropFrame, int64_t* time) const;
  HRESULT GetFieldOrder(int32_t* order) const;
  HRESULT UseInternalReference() const;
  HRESULT SetLowLatency(int32_t on) const;
  HRESULT StartCapture(const HostFormat& format, double frameRate) const;
  HRESULT StopCapture() const;
  HRESULT ReadCapturedFrame(void* buffer, uint32_t bytes, int64_t* time) const;
  HRESULT GetInputFormat(int32_t* height, int32_t* scanType, double* frameRate) const;
  HRESULT GetInputAudioRate(double* rate) const;
};

class HostDeviceList : public HostObject {
 public:
  using HostObject::HostObject;
  HRESULT GetDevice(int32_t index, HostDevice& device) const;
  // Asked by index until the plug-in answers an error, as the host does.
  std::vector<HostDevice> Devices() const;
};

class HostPlugIn : public HostObject {
 public:
  using HostObject::HostObject;
  HRESULT CreateDeviceList(HostDeviceList& list) const;
};

// What the installer does: copies the built module into the machine at a
// Windows path and registers it as the server of the plug-in's class.
bool InstallPlugIn(const std::string& builtModule, std::u16string_view windowsPath);
// CoCreateInstance of the plug-in's class for IPlugIn.
HRESULT CreatePlugIn(HostPlugIn& plugIn);

// The player: frames numbered `first` on, each a picture whose every byte
// pair carries the low 16 bits of its number; submitted at the format's
// rate (the clock advanced by one frame period between submissions when
// `advance` is given).
struct PlayedFrame {
  int32_t number = 0;
  HRESULT result = S_OK;
  int64_t time = 0;
};
class FramePlayer {
 public:
  FramePlayer(const HostDevice& device, const HostFormat& format, double frameRate, bool dropFrame);
  // Fills the picture of a number (every 16-bit word the number's low bits).
  static void FillPicture(std::vector<uint8_t>& picture, int32_t number);
  std::vector<PlayedFrame> Play(int32_t first, int count, void (*advance)(double seconds) = nullptr);

 private:
  const HostDevice& fDevice;
  const HostFormat& fFormat;
  double fFrameRate;
  bool fDropFrame;
};

// The reader of captured frames: reads until `count` frames came or the
// plug-in has none ready.
struct CapturedFrame {
  std::vector<uint8_t> picture;
  int64_t time = 0;
};
std::vector<CapturedFrame> ReadCapturedFrames(const HostDevice& device, uint32_t bytesPerFrame, int count);

}  // namespace sequencer
