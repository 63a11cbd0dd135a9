// The sequencer's video plug-in interfaces as this server implements them.
// The host binds each operation by its slot, so the order of the virtual
// operations below is the interface: QueryInterface, AddRef and Release
// are slots 0-2 and the operations follow from slot 3.
#pragma once

#include <cstdint>

#include "platform/com/objbase.h"

namespace RJVideoPlugIn {

// {E6BADE5B-E703-4672-B167-4AC9C9206747}
inline constexpr CLSID CLSID_PlugIn = {0xE6BADE5B, 0xE703, 0x4672, {0xB1, 0x67, 0x4A, 0xC9, 0xC9, 0x20, 0x67, 0x47}};
inline constexpr IID IID_IPlugIn = {0xB3A304AD, 0x33F8, 0x4704, {0x9B, 0x0D, 0xDA, 0x84, 0x3B, 0x5B, 0xB0, 0x6E}};
inline constexpr IID IID_IDeviceList = {0xF4F7C10D, 0x15EE, 0x426B, {0x88, 0xF4, 0x2E, 0x92, 0x65, 0x6D, 0x6C, 0x6C}};
inline constexpr IID IID_IDevice = {0x74A61E23, 0x0C53, 0x44E6, {0xBC, 0x37, 0xC6, 0xEB, 0xFE, 0x7D, 0x87, 0x35}};
inline constexpr IID IID_IDeviceV2 = {0x95D351F3, 0x77CC, 0x49B5, {0xA4, 0x93, 0x47, 0xC5, 0x82, 0xDF, 0x38, 0x95}};
inline constexpr IID IID_IDeviceV3 = {0xCF4F7ADE, 0x58C5, 0x4B0D, {0x93, 0xB3, 0x71, 0x07, 0x08, 0x0E, 0x38, 0x97}};
inline constexpr IID IID_IFormat = {0x5F6EE642, 0x71FF, 0x4BC5, {0xB7, 0xC3, 0x1A, 0x43, 0xAE, 0xAE, 0xA9, 0x93}};
inline constexpr IID IID_IFormatV2 = {0x824E9B41, 0x8FC7, 0x4B0C, {0x87, 0xA5, 0xC2, 0x9B, 0xAD, 0xBD, 0xAA, 0x72}};

// IUnknown's identifier as the plug-in's own constant: a process that also
// carries the kernel's port class has that layer's definition of the
// platform's name beside this one.
inline constexpr IID kIID_IUnknown = IID_IUnknown;

// The plug-in's own failures.
inline constexpr HRESULT kErrCannotMake = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT kErrIndex = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT kErrBufferTooSmall = static_cast<HRESULT>(0x80040202u);
inline constexpr HRESULT kErrNoConfig = static_cast<HRESULT>(0x80040203u);
inline constexpr HRESULT kErrNotAcquired = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT kErrByteCount = static_cast<HRESULT>(0x80040205u);
inline constexpr HRESULT kErrNotRunning = static_cast<HRESULT>(0x80040206u);
inline constexpr HRESULT kErrNoFreeFrame = static_cast<HRESULT>(0x80040207u);
inline constexpr HRESULT kErrNoBlackFrame = static_cast<HRESULT>(0x80040208u);
inline constexpr HRESULT kErrUnaligned = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT kErrForeignFormat = static_cast<HRESULT>(0x8004020Au);
inline constexpr HRESULT kErrStartFailed = static_cast<HRESULT>(0x8004020Bu);
inline constexpr HRESULT kErrFrameRefused = static_cast<HRESULT>(0x8004020Cu);
inline constexpr HRESULT kErrEngineRefused = static_cast<HRESULT>(0x8004020Du);
inline constexpr HRESULT kErrInputRefused = static_cast<HRESULT>(0x8004020Eu);
inline constexpr HRESULT kErrInvalidArgument = static_cast<HRESULT>(0x8004020Fu);
inline constexpr HRESULT kErrVideoDisabled = static_cast<HRESULT>(0x80040210u);
inline constexpr HRESULT kErrNoCapturedFrame = static_cast<HRESULT>(0x80040211u);
inline constexpr HRESULT kErrPlaybackOnly = static_cast<HRESULT>(0x80040212u);
inline constexpr HRESULT kErrNoSignal = static_cast<HRESULT>(0x80040213u);
inline constexpr HRESULT kErrNotAvailable = static_cast<HRESULT>(0x80040214u);

struct IFormat : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(WCHAR* buffer, uint32_t bufferBytes) = 0;  // 3
  virtual int32_t STDMETHODCALLTYPE GetWidth() = 0;
  virtual int32_t STDMETHODCALLTYPE GetHeight() = 0;
  virtual uint32_t STDMETHODCALLTYPE GetBytesPerFrame() = 0;
  virtual uint32_t STDMETHODCALLTYPE GetFourCC() = 0;
  virtual bool STDMETHODCALLTYPE IsHD() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFrameRate(int32_t index, double* rate) = 0;
  virtual bool STDMETHODCALLTYPE CanCompress() = 0;  // 10

 protected:
  ~IFormat() = default;
};

struct IFormatV2 : IFormat {
  virtual HRESULT STDMETHODCALLTYPE Compress(const void* source, void* destination, uint32_t sourceBytes,
                                             uint32_t destinationBytes) = 0;  // 11
  virtual int32_t STDMETHODCALLTYPE GetScanType() = 0;                        // 12

 protected:
  ~IFormatV2() = default;
};

struct IDevice : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(WCHAR* buffer, uint32_t bufferBytes) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE GetSoftwareID(uint32_t* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormat(int32_t index, IFormat** format) = 0;
  virtual HRESULT STDMETHODCALLTYPE StartPlayback(IFormat* format, double frameRate) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopPlayback() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVideoClientName(WCHAR* buffer, uint32_t bufferBytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SubmitFrame(const void* data, uint32_t bytes, int32_t frameNumber,
                                                bool dropFrame, int64_t* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE SubmitBlackFrame(int32_t frameNumber, bool dropFrame, int64_t* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFieldOrder(int32_t* order) = 0;
  virtual HRESULT STDMETHODCALLTYPE UseInternalReference() = 0;  // 12

 protected:
  ~IDevice() = default;
};

struct IDeviceV2 : IDevice {
  virtual HRESULT STDMETHODCALLTYPE SetLowLatency(int32_t on) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE StartCapture(IFormat* format, double frameRate) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopCapture() = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadCapturedFrame(void* buffer, uint32_t bytes, int64_t* time) = 0;  // 16

 protected:
  ~IDeviceV2() = default;
};

struct IDeviceV3 : IDeviceV2 {
  virtual HRESULT STDMETHODCALLTYPE GetInputFormat(int32_t* height, int32_t* scanType, double* frameRate) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE GetInputAudioRate(double* rate) = 0;                                       // 18

 protected:
  ~IDeviceV3() = default;
};

struct IDeviceList : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDevice(int32_t index, IDevice** device) = 0;  // 3

 protected:
  ~IDeviceList() = default;
};

struct IPlugIn : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateDeviceList(IDeviceList** list) = 0;  // 3

 protected:
  ~IPlugIn() = default;
};

}  // namespace RJVideoPlugIn
