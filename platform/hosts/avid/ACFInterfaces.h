// The Avid host's component framework as its plug-ins see it: the counted
// unknown every object derives from, the host objects a plug-in creates or
// is handed, and the plug-in's own interfaces the host calls. Every
// interface adds its methods after the unknown's three, in the order below,
// which is what binds (method n is the n-th of them); codes are 32-bit and
// negative on failure.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace acf {

using ACFRESULT = int32_t;

inline constexpr ACFRESULT kOK = 0;
inline constexpr ACFRESULT kOutOfMemory = static_cast<ACFRESULT>(0x80000002u);
inline constexpr ACFRESULT kInvalidArg = static_cast<ACFRESULT>(0x80000003u);
inline constexpr ACFRESULT kNoInterface = static_cast<ACFRESULT>(0x80000004u);
inline constexpr ACFRESULT kPointer = static_cast<ACFRESULT>(0x80000005u);
inline constexpr ACFRESULT kFail = static_cast<ACFRESULT>(0x80000008u);
inline constexpr ACFRESULT kUnexpected = static_cast<ACFRESULT>(0x8000FFFFu);
inline constexpr ACFRESULT kClassNotAvailable = static_cast<ACFRESULT>(0x80040111u);
// The error reporter had no log to write to.
inline constexpr ACFRESULT kNoLog = static_cast<ACFRESULT>(0x8A030046u);
// An enumerator's next item after its last.
inline constexpr ACFRESULT kEnumerationEnd = static_cast<ACFRESULT>(0x8A030032u);

// {00000000-0000-0000-C000-000000000046}
inline constexpr GUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IACFUnknown {
  virtual ACFRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IACFUnknown() = default;
};

// ---- host objects ----

// {382B6A96-7FD0-11D6-BCFE-00306542A024}, asked of the host.
inline constexpr GUID kIID_HostComponentFactory = {0x382B6A96, 0x7FD0, 0x11D6, {0xBC, 0xFE, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
struct HostComponentFactory : IACFUnknown {
  virtual ACFRESULT CreateInstance(const GUID& clsid, IACFUnknown* outer, const GUID& iid, void** object) = 0;  // 1
 protected:
  ~HostComponentFactory() = default;
};

// {C965741F-39A9-3707-BA90-9C3E1F163F6A}, asked of the host.
inline constexpr GUID kIID_HostSingletonRegistry = {0xC965741F, 0x39A9, 0x3707, {0xBA, 0x90, 0x9C, 0x3E, 0x1F, 0x16, 0x3F, 0x6A}};
struct HostSingletonRegistry : IACFUnknown {
  virtual ACFRESULT Count(uint32_t* count) = 0;                                                   // 1
  virtual ACFRESULT Lookup(const GUID& componentId, IACFUnknown** object) = 0;                    // 2
  virtual ACFRESULT Unregister(const GUID& componentId) = 0;                                      // 3
  virtual ACFRESULT Register(const GUID& componentId, const GUID& classId, IACFUnknown* object) = 0;  // 4
 protected:
  ~HostSingletonRegistry() = default;
};

inline constexpr GUID kCLSID_HostPluginDefinition = {0x6F8508AE, 0x7295, 0x11D6, {0x89, 0x52, 0x00, 0x30, 0x65, 0x8A, 0x65, 0x04}};
inline constexpr GUID kIID_HostPluginDefinition = {0x00EEF015, 0x7FD0, 0x11D6, {0x84, 0x85, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
struct HostPluginDefinition : IACFUnknown {
  virtual ACFRESULT GetID(GUID* id) = 0;                // 1
  virtual ACFRESULT GetName(const char16_t** name) = 0;  // 2
  virtual ACFRESULT GetVersion(uint32_t* major, uint32_t* minor) = 0;  // 3
  virtual ACFRESULT Initialize(const GUID& pluginId, uint32_t major, uint32_t minor, const char16_t* name,
                               const GUID& vendorId, const char16_t* vendorName, uint32_t word1,
                               uint32_t word2) = 0;  // 4
 protected:
  ~HostPluginDefinition() = default;
};

inline constexpr GUID kCLSID_HostComponentDefinition = {0x6C422BFA, 0x70E5, 0x11D6, {0x8C, 0xDD, 0x00, 0x30, 0x65, 0x8A, 0x65, 0x04}};
inline constexpr GUID kIID_HostComponentDefinition = {0x1718A226, 0x7FD0, 0x11D6, {0xBD, 0x1D, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
struct HostComponentDefinition : IACFUnknown {
  virtual ACFRESULT GetID(GUID* id) = 0;                // 1
  virtual ACFRESULT GetName(const char16_t** name) = 0;  // 2
  virtual ACFRESULT GetTypeID(GUID* id) = 0;            // 3
  virtual ACFRESULT Initialize(const GUID& componentId, const GUID& typeId, uint32_t word1, uint32_t word2,
                               const GUID& classId, const char16_t* name) = 0;  // 4
 protected:
  ~HostComponentDefinition() = default;
};

// What the host knows of one instance: its name and index.
struct HostInstanceInfo : IACFUnknown {
  virtual ACFRESULT GetShortName(const char** utf8) = 0;  // 1
  virtual ACFRESULT GetName(const char** utf8) = 0;       // 2
  virtual ACFRESULT GetPath(const char** utf8) = 0;       // 3
  virtual ACFRESULT GetComponentID(GUID* id) = 0;         // 4
  virtual ACFRESULT GetIndex(uint32_t* index) = 0;        // 5
 protected:
  ~HostInstanceInfo() = default;
};

// {706E12F6-9681-425E-A38C-33D85FE76F62}, asked of the instance enumerator.
inline constexpr GUID kIID_HostInstanceRegistrar = {0x706E12F6, 0x9681, 0x425E, {0xA3, 0x8C, 0x33, 0xD8, 0x5F, 0xE7, 0x6F, 0x62}};
struct HostInstanceRegistrar : IACFUnknown {
  virtual ACFRESULT Add(const char* name, const char* shortName, const char* path, uint32_t index,
                        const GUID& componentId) = 0;  // 1
 protected:
  ~HostInstanceRegistrar() = default;
};

// {B0954D1B-7276-479D-931C-C48F4F6B8945}; its interface {DCDD1593-...} is
// also the plug-in's instance enumeration.
inline constexpr GUID kCLSID_HostInstanceEnumerator = {0xB0954D1B, 0x7276, 0x479D, {0x93, 0x1C, 0xC4, 0x8F, 0x4F, 0x6B, 0x89, 0x45}};
inline constexpr GUID kIID_IHw_InstanceEnumeration = {0xDCDD1593, 0x2AAC, 0x46D6, {0xAD, 0xB0, 0x70, 0xB2, 0xA2, 0x2E, 0x76, 0xBD}};
struct IHw_InstanceEnumeration : IACFUnknown {
  virtual ACFRESULT GetCount(uint32_t* count) = 0;                                // 1
  virtual ACFRESULT GetInstance(uint32_t index, HostInstanceInfo** info) = 0;     // 2
  virtual ACFRESULT Reset() = 0;                                                  // 3
  virtual ACFRESULT GetOpeningInstance(HostInstanceInfo** info) = 0;              // 4
  virtual ACFRESULT SetOpeningInstance(uint32_t index) = 0;                       // 5
 protected:
  ~IHw_InstanceEnumeration() = default;
};

struct HostLog : IACFUnknown {
  virtual ACFRESULT GetLevel(int32_t* level) = 0;  // 1
  virtual ACFRESULT Log(int32_t code, const char* source, int32_t line, const char* message) = 0;  // 2
 protected:
  ~HostLog() = default;
};

inline constexpr GUID kCLSID_HostString = {0x6920B1B9, 0x0A9F, 0x40DB, {0x8D, 0xEA, 0x6B, 0xD8, 0x45, 0xCF, 0x8A, 0xD2}};
inline constexpr GUID kIID_HostString = {0x3D11F1B5, 0xC5D5, 0x4A0D, {0x83, 0x47, 0x57, 0xBD, 0x85, 0x25, 0xB6, 0xDE}};
struct HostString : IACFUnknown {
  virtual ACFRESULT Get(const char** utf8) = 0;                                        // 1
  virtual ACFRESULT Set(int32_t encoding, const char* text, uint32_t lengthWithZero) = 0;  // 2
 protected:
  ~HostString() = default;
};

// The description of one video format: a setter (odd) and a getter (even)
// per property.
inline constexpr GUID kCLSID_HostVideoFormat = {0x4EB75735, 0xAE41, 0x4C2D, {0x81, 0xBF, 0x56, 0x62, 0x9C, 0x04, 0xD3, 0xA2}};
inline constexpr GUID kIID_HostVideoFormat = {0x47F017E7, 0x2FD7, 0x422D, {0x83, 0xB4, 0x08, 0x49, 0xA2, 0x30, 0xA7, 0x82}};
struct HostVideoFormat : IACFUnknown {
#define ACF_FORMAT_PROPERTY(n, m)            \
  virtual ACFRESULT Set##n(int32_t value) = 0; \
  virtual ACFRESULT Get##m(int32_t* value) = 0;
  ACF_FORMAT_PROPERTY(1, 2)
  ACF_FORMAT_PROPERTY(3, 4)
  ACF_FORMAT_PROPERTY(5, 6)
  ACF_FORMAT_PROPERTY(7, 8)
  ACF_FORMAT_PROPERTY(9, 10)
  ACF_FORMAT_PROPERTY(11, 12)
  ACF_FORMAT_PROPERTY(13, 14)
  ACF_FORMAT_PROPERTY(15, 16)
  ACF_FORMAT_PROPERTY(17, 18)
  ACF_FORMAT_PROPERTY(19, 20)
  ACF_FORMAT_PROPERTY(21, 22)
  ACF_FORMAT_PROPERTY(23, 24)
  ACF_FORMAT_PROPERTY(25, 26)
#undef ACF_FORMAT_PROPERTY
 protected:
  ~HostVideoFormat() = default;
};

// ---- the plug-in's interfaces ----

// {29C019A8-8FEF-4E25-B340-0ABFC7AB1C85}
inline constexpr GUID kIID_IPlugin_Setup = {0x29C019A8, 0x8FEF, 0x4E25, {0xB3, 0x40, 0x0A, 0xBF, 0xC7, 0xAB, 0x1C, 0x85}};
struct IHw_Control;
struct IPlugin_Setup : IACFUnknown {
  virtual ACFRESULT Setup(HostLog* log) = 0;                 // 1
  virtual ACFRESULT OpenInstance(IHw_Control** control) = 0;  // 2
  virtual ACFRESULT CloseInstance() = 0;                     // 3
 protected:
  ~IPlugin_Setup() = default;
};

// {645D4784-5606-3461-A0BF-56FCDF67BA86}
inline constexpr GUID kIID_IACFSingleton = {0x645D4784, 0x5606, 0x3461, {0xA0, 0xBF, 0x56, 0xFC, 0xDF, 0x67, 0xBA, 0x86}};
struct IACFSingleton : IACFUnknown {
  virtual ACFRESULT GetState() = 0;  // 1
  virtual ACFRESULT Activate() = 0;  // 2
  virtual ACFRESULT Deactivate() = 0;  // 3
 protected:
  ~IACFSingleton() = default;
};

// The host's receiver of the instance's events (lock, input presence,
// ticks, configuration changes).
struct HostEventSink : IACFUnknown {
  virtual ACFRESULT Post(uint32_t event, int32_t code, IACFUnknown* data) = 0;  // 1
 protected:
  ~HostEventSink() = default;
};

// The host's frame clock: told of every tick.
inline constexpr GUID kCLSID_HostFrameClock = {0x1C165183, 0x278F, 0x4DFB, {0xB9, 0x0E, 0xC9, 0xE6, 0x8D, 0xD1, 0x6E, 0x6F}};
inline constexpr GUID kIID_HostFrameClock = {0x9C17088A, 0xD6DF, 0x4D83, {0xB0, 0x20, 0x77, 0xCA, 0x9F, 0x43, 0xF1, 0xE1}};
struct HostFrameClock : IACFUnknown {
  virtual ACFRESULT Tick(uint64_t time, int64_t frame, uint32_t dropped, uint32_t expecting) = 0;  // 1
 protected:
  ~HostFrameClock() = default;
};

struct IHw_Capabilities;

// {4B1CA746-6FDC-4B92-B9C8-4056ABD336B3}: the opened hardware instance.
inline constexpr GUID kIID_IHw_Control = {0x4B1CA746, 0x6FDC, 0x4B92, {0xB9, 0xC8, 0x40, 0x56, 0xAB, 0xD3, 0x36, 0xB3}};
struct IHw_Control : IACFUnknown {
  virtual ACFRESULT SetEventSink(HostEventSink* sink) = 0;                        // 1
  virtual ACFRESULT GetInstance(IACFUnknown** instance) = 0;                      // 2
  virtual ACFRESULT GetCapabilities(IHw_Capabilities** capabilities) = 0;         // 3
  virtual ACFRESULT ShowSettings(uint32_t first, uint32_t second) = 0;            // 4
  virtual ACFRESULT SetState(uint32_t stream, uint32_t state, uint32_t extra) = 0;  // 5
  virtual ACFRESULT SetStreamMode(uint32_t index, uint32_t mode) = 0;             // 6
  // A start frame of 0 means none given.
  virtual ACFRESULT StartStreams(int64_t startFrame, int64_t* actualFrame) = 0;   // 7
  virtual ACFRESULT RequestStop(uint32_t index) = 0;                              // 8
  virtual ACFRESULT PerformStops() = 0;                                           // 9
  virtual ACFRESULT GetClockSource(HostString** text) = 0;                        // 10
  virtual ACFRESULT GetQueueDepth(uint32_t* frames) = 0;                          // 11
  virtual ACFRESULT Control(uint32_t kind, uint32_t* out) = 0;                    // 12
 protected:
  ~IHw_Control() = default;
};

inline constexpr GUID kIID_IHw_Capabilities = {0xB08ACA94, 0x270E, 0x4DB3, {0xB0, 0xBB, 0xB0, 0xA8, 0xD7, 0x44, 0x05, 0x11}};
struct IHw_Capabilities : IACFUnknown {
  virtual ACFRESULT First() = 0;                                   // 1
  virtual ACFRESULT Second() = 0;                                  // 2
  virtual ACFRESULT GetCount(uint32_t kind, uint32_t* out) = 0;    // 3
  virtual ACFRESULT Supports(uint32_t kind, uint32_t* out) = 0;    // 4
 protected:
  ~IHw_Capabilities() = default;
};

// Holding the hardware while other programs may want it.
inline constexpr GUID kIID_IHw_Sharing = {0x00DADA61, 0x2E97, 0x499E, {0xB1, 0xE1, 0x5E, 0x5D, 0x90, 0xCB, 0x26, 0xB8}};
struct IHw_Sharing : IACFUnknown {
  virtual ACFRESULT IsShareable() = 0;      // 1
  virtual ACFRESULT AcquireHardware() = 0;  // 2
  virtual ACFRESULT ReleaseHardware() = 0;  // 3
 protected:
  ~IHw_Sharing() = default;
};

// The names of the host's audio inputs the instance offers.
struct IAudio_HostInputNameEnumerator : IACFUnknown {
  virtual ACFRESULT HasNames(uint32_t* any) = 0;     // 1
  virtual ACFRESULT NextName(HostString** name) = 0;  // 2
 protected:
  ~IAudio_HostInputNameEnumerator() = default;
};

// The host's side of the audio streams: interleaved 32-bit floats.
struct HostAudioClient : IACFUnknown {
  // Output (input false): fills `frames` frames of `channels` and answers
  // the frames given; input: takes them.
  virtual uint32_t Exchange(bool input, float* interleaved, uint32_t frames, uint32_t channels) = 0;  // 1
  // Once on every thread that calls Exchange, before its first call.
  virtual ACFRESULT ThreadStarted() = 0;  // 2
  virtual ACFRESULT Method3() = 0;        // 3
  virtual ACFRESULT Method4() = 0;        // 4
  // One peak level per channel of the block.
  virtual ACFRESULT Levels(const float* interleaved, uint32_t frames, uint32_t channels, float* levels) = 0;  // 5
 protected:
  ~HostAudioClient() = default;
};

// A frame buffer, the host's or the plug-in's own. States: 2 queued, 3
// done, 4 flushed, 5 failed.
inline constexpr GUID kIID_IVideo_Buffer = {0xD38FE6B0, 0x7ACE, 0x4EA0, {0x88, 0x74, 0x7D, 0x0C, 0x52, 0xE4, 0xC3, 0xA9}};
struct IVideo_Buffer : IACFUnknown {
  virtual ACFRESULT Method1() = 0;                                      // 1
  virtual ACFRESULT Method2() = 0;                                      // 2
  virtual ACFRESULT GetBlockSize(uint64_t* size) = 0;                   // 3
  virtual ACFRESULT Allocate(uint64_t size) = 0;                        // 4
  virtual ACFRESULT GetData(void** data) = 0;                           // 5
  virtual ACFRESULT Method6() = 0;                                      // 6
  virtual ACFRESULT Method7() = 0;                                      // 7
  virtual ACFRESULT SetState(int32_t state) = 0;                        // 8
  virtual ACFRESULT Method9() = 0;                                      // 9
  virtual ACFRESULT SetTime(uint64_t time) = 0;                         // 10
  virtual ACFRESULT Method11() = 0;                                     // 11
  virtual ACFRESULT GetDataOffset(uint32_t* offset) = 0;                // 12
  virtual ACFRESULT GetSize(uint32_t* size) = 0;                        // 13
  virtual ACFRESULT GetBitDepth(uint32_t* depth) = 0;                   // 14
  virtual ACFRESULT Method15() = 0;                                     // 15
  virtual ACFRESULT GetDimensions(uint32_t* width, uint32_t* height) = 0;  // 16
 protected:
  ~IVideo_Buffer() = default;
};
inline constexpr int32_t kBufferQueued = 2;
inline constexpr int32_t kBufferDone = 3;
inline constexpr int32_t kBufferFlushed = 4;
inline constexpr int32_t kBufferFailed = 5;
// A buffer too small (or too narrow) for the frame.
inline constexpr ACFRESULT kBufferTooSmall = static_cast<ACFRESULT>(0x80028016u);

struct IVideo_FormatEnumerator;
struct IAudio_SampleRateEnumerator;

// The instance's video streams.
inline constexpr GUID kIID_IVideo_Stream = {0x176C1565, 0xD713, 0x4319, {0x9A, 0x72, 0xBA, 0x8A, 0x17, 0xE8, 0x00, 0x0C}};
struct IVideo_Stream : IACFUnknown {
  virtual ACFRESULT QueueCaptureBuffer(IVideo_Buffer* buffer) = 0;             // 1
  virtual ACFRESULT GetSkippedFrames(uint32_t* count) = 0;                     // 2
  virtual ACFRESULT GetVideoInputName(HostString** name) = 0;                  // 3
  virtual ACFRESULT QueuePlaybackBuffer(IVideo_Buffer* buffer) = 0;            // 4
  virtual ACFRESULT GetSkippedPlaybackFrames(uint32_t* count) = 0;             // 5
  virtual ACFRESULT GetFormats(IVideo_FormatEnumerator** formats) = 0;         // 6
  virtual ACFRESULT SetCaptureFormat(HostVideoFormat* format) = 0;             // 7
  virtual ACFRESULT SetPlaybackFormat(HostVideoFormat* format) = 0;            // 8
 protected:
  ~IVideo_Stream() = default;
};

// The instance's audio streams.
inline constexpr GUID kIID_IAudio_Stream = {0xFACA9CD5, 0xC363, 0x4EE8, {0xBD, 0x94, 0xB4, 0xE4, 0xEA, 0x4F, 0xB9, 0x33}};
struct IAudio_Stream : IACFUnknown {
  virtual ACFRESULT GetAudioInputName(HostString** name) = 0;                   // 1
  virtual ACFRESULT HasInputSignal(uint32_t channel, uint32_t* present) = 0;    // 2
  virtual ACFRESULT GetInputChannels(uint32_t* count) = 0;                      // 3
  virtual ACFRESULT GetSampleRate(double* rate) = 0;                            // 4
  virtual ACFRESULT GetOutputChannels(uint32_t* count) = 0;                     // 5
  virtual ACFRESULT GetSampleRateCode(int32_t* code) = 0;                       // 6
  virtual ACFRESULT GetSampleRates(IAudio_SampleRateEnumerator** rates) = 0;    // 7
  virtual ACFRESULT SetSampleRateCode(int32_t code) = 0;                        // 8
  virtual ACFRESULT SetAudioClient(HostAudioClient* client) = 0;                // 9
  virtual ACFRESULT SetupChannels(uint32_t playback, uint32_t* playbackSize, uint32_t playbackWanted,
                                  uint32_t* playbackChannels, uint32_t capture, uint32_t* captureSize,
                                  uint32_t captureWanted, uint32_t* captureChannels) = 0;  // 10
  virtual ACFRESULT PrepareAudio() = 0;                                         // 11
  virtual ACFRESULT StopAudio() = 0;                                            // 12
  virtual ACFRESULT GetFiveZeros(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) = 0;  // 13
  virtual ACFRESULT GetSamplePosition(int64_t* position) = 0;                   // 14
  virtual ACFRESULT GetLevels(float* inputs, float* outputs) = 0;               // 15
  virtual ACFRESULT GetSupport(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e, float* f) = 0;  // 16
  virtual ACFRESULT SetExtension(uint32_t flag) = 0;                            // 17
  virtual ACFRESULT SetMixMatrix(const float* gains, uint32_t rows, uint32_t columns) = 0;  // 18
  virtual ACFRESULT GetMixMatrix(float* gains, uint32_t rows, uint32_t columns) = 0;        // 19
  virtual ACFRESULT Method20() = 0;                                             // 20
  virtual ACFRESULT Method21() = 0;                                             // 21
  virtual ACFRESULT Method22() = 0;                                             // 22
  virtual ACFRESULT Method23() = 0;                                             // 23
 protected:
  ~IAudio_Stream() = default;
};

// The hardware is held by another program or not there.
inline constexpr ACFRESULT kHardwareNotAvailable = static_cast<ACFRESULT>(0x8A03004Eu);
inline constexpr ACFRESULT kNotImplemented = static_cast<ACFRESULT>(0x80000001u);
// Events the instance posts to the sink.
inline constexpr uint32_t kEventTick = 0x3000;
inline constexpr uint32_t kEventReferenceLocked = 0x3001;
inline constexpr uint32_t kEventReferenceUnlocked = 0x3002;
inline constexpr uint32_t kEventInputPresent = 0x3003;
inline constexpr uint32_t kEventInputAbsent = 0x3004;
inline constexpr uint32_t kEventConfiguration = 0x4000;
inline constexpr ACFRESULT kConfigurationChanged = static_cast<ACFRESULT>(0x8A030804u);

// The lists the hardware instance hands the host: method 1 the count, 2
// the next item (a null out starts again; after the last kEnumerationEnd).
inline constexpr GUID kIID_IVideo_FormatEnumerator = {0xD361AC64, 0x67AC, 0x4501, {0x8B, 0x4A, 0x35, 0xD6, 0x89, 0x3F, 0xDF, 0xBE}};
struct IVideo_FormatEnumerator : IACFUnknown {
  virtual ACFRESULT GetCount(uint32_t* count) = 0;          // 1
  virtual ACFRESULT Next(HostVideoFormat** format) = 0;     // 2
 protected:
  ~IVideo_FormatEnumerator() = default;
};

inline constexpr GUID kIID_IAudio_SampleRateEnumerator = {0x189BF37E, 0xC773, 0x4A3D, {0xAF, 0x58, 0x9E, 0x4F, 0x9A, 0xB8, 0xF7, 0x3B}};
struct IAudio_SampleRateEnumerator : IACFUnknown {
  virtual ACFRESULT GetCount(uint32_t* count) = 0;  // 1
  virtual ACFRESULT Next(int32_t* rateCode) = 0;    // 2
 protected:
  ~IAudio_SampleRateEnumerator() = default;
};

// The enumerator's identifier is also its items'.
inline constexpr GUID kIID_IHw_VersionedResourceEnumerator = {0x40E6009C, 0x6ECC, 0x4051, {0x95, 0x33, 0x23, 0xD4, 0xF5, 0x03, 0x95, 0x8B}};
struct IHw_VersionedResource : IACFUnknown {
  virtual ACFRESULT GetName(HostString** name, uint32_t* kind) = 0;                          // 1
  virtual ACFRESULT GetStatus(uint32_t* status, HostString** text) = 0;                      // 2
  virtual ACFRESULT GetVersions(HostString** first, HostString** second, HostString** third) = 0;  // 3
 protected:
  ~IHw_VersionedResource() = default;
};
struct IHw_VersionedResourceEnumerator : IACFUnknown {
  virtual ACFRESULT GetCount(uint32_t* count) = 0;               // 1
  virtual ACFRESULT Next(IHw_VersionedResource** resource) = 0;  // 2
 protected:
  ~IHw_VersionedResourceEnumerator() = default;
};

// The module's exports.
using ACFRegisterPluginProc = ACFRESULT (*)(IACFUnknown* host, HostPluginDefinition** definition);
using ACFRegisterComponentProc = ACFRESULT (*)(IACFUnknown* host, uint32_t index, HostComponentDefinition** definition);
using ACFGetClassFactoryProc = ACFRESULT (*)(IACFUnknown* host, const GUID& clsid, const GUID& iid, void** object);
using ACFCanUnloadNowProc = ACFRESULT (*)(IACFUnknown* host);
using ACFStartupProc = ACFRESULT (*)(IACFUnknown* host);
using ACFShutdownProc = ACFRESULT (*)(IACFUnknown* host);

}  // namespace acf
