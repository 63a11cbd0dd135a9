#include "video/lib/testing/TestVideoConfig.h"

#include <cmath>

#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"

namespace {

constexpr double kRates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};

// Register 12: timecode source bits 0-3, destination 4-7, SDI type 8-11.
// Register 772: input source 0-3, paused interlace 4, paused field 5, HDMI
// DVI and colour 6-9, NTSC set-up 10-11, component format 12-14, clock
// source 16-19, auto detect 20, operation mode 30-31.
constexpr uint32_t kModeRegister = 772;

}  // namespace

// ---- mode register ----

uint32_t TestVideoConfig::TestConfigMode::GetFrameRateCode() const { return GetField(12, 4) << 12; }
double TestVideoConfig::TestConfigMode::GetFrameRate() const { return kRates[GetField(12, 4) & 7]; }
bool TestVideoConfig::TestConfigMode::IsNTSC() const {
  const double rate = GetFrameRate();
  return std::fabs(rate - 29.97) < 0.01 || std::fabs(rate - 59.94) < 0.01 || std::fabs(rate - 23.976) < 0.01;
}
bool TestVideoConfig::TestConfigMode::IsProgressive() const { return GetField(0, 1) != 0; }
uint32_t TestVideoConfig::TestConfigMode::GetPulldown() const { return GetField(12, 4) == 0 ? 2 : 0; }
void TestVideoConfig::TestConfigMode::SetFrameRateCode(uint32_t code) { SetField(12, 4, code >> 12, kStoreOnly); }
void TestVideoConfig::TestConfigMode::SetFrameRate(double rate) {
  for (uint32_t i = 0; i < 8; ++i)
    if (std::fabs(kRates[i] - rate) < 0.01 && i << 12 != GetFrameRateCode()) SetFrameRateCode(i << 12);
}
void TestVideoConfig::TestConfigMode::ValidateFrameRate() {}
void TestVideoConfig::TestConfigMode::Apply() {
  ValidateFrameRate();
  Write();
}

// ---- configuration ----

TestVideoConfig::TestVideoConfig(const VideoService& service, std::shared_ptr<TestVideoDevice> device)
    : VideoConfig(service), fDevice(std::move(device)), fCaptureMode(*this, 520), fPlaybackMode(*this, 524) {
  ++fDevice->configsMade;
  LoadSettings();
  StartPolling();
}

TestVideoConfig::~TestVideoConfig() {
  StopPolling();
  ++fDevice->configsDeleted;
}

bool TestVideoConfig::ReadRegister(unsigned long address, unsigned long& value) {
  std::lock_guard<std::mutex> lock(fDevice->mutex);
  ++fDevice->reads;
  auto it = fDevice->registers.find(static_cast<uint32_t>(address));
  value = it == fDevice->registers.end() ? 0 : it->second;
  return true;
}

bool TestVideoConfig::WriteRegister(unsigned long address, unsigned long value) {
  if (fDevice->failWrites) return false;
  std::lock_guard<std::mutex> lock(fDevice->mutex);
  fDevice->registers[static_cast<uint32_t>(address)] = static_cast<uint32_t>(value);
  fDevice->writes.emplace_back(static_cast<uint32_t>(address), static_cast<uint32_t>(value));
  return true;
}

void TestVideoConfig::LoadSettings() {
  ClearShadow();
  for (uint32_t i = 0; i < kShadowWords; ++i) {
    unsigned long value = 0;
    if (ReadRegister(kShadowFirstRegister + 4 * i, value)) SetShadow(kShadowFirstRegister + 4 * i, value);
  }
  for (RegisterMirror* mirror : {&fRegister12, &fRegister512, &fRegister516, &fRegister532, &fRegister544,
                                 &fRegister772, &fRegister792})
    mirror->Load();
  if ((GetShadow(kShadowFirstRegister) & 0xFFFF) != TestVideoDevice::kSignature) {
    // A device that never had its settings: the signature goes in.
    SetShadow(kShadowFirstRegister, TestVideoDevice::kSignature);
    WriteRegister(kShadowFirstRegister, TestVideoDevice::kSignature);
  }
}

unsigned long TestVideoConfig::GetFrameDelay() { return 2; }
unsigned long TestVideoConfig::GetCaptureFrameDelay() { return 2; }
double TestVideoConfig::GetPlaybackFrameDelay() { return 3; }
unsigned long TestVideoConfig::GetConversionFrameDelay() { return 1; }

bool TestVideoConfig::SetOperationMode(unsigned long mode, int writeMode) {
  fRegister772.SetField(30, 2, static_cast<uint32_t>(mode), writeMode);
  return true;
}
void TestVideoConfig::SetInputSource(unsigned long v, int w) { fRegister772.SetField(0, 4, v, w); }
void TestVideoConfig::SetTimecodeDestination(unsigned long v, int w) { fRegister12.SetField(4, 4, v, w); }
void TestVideoConfig::SetSDITimecodeType(unsigned long v, int w) { fRegister12.SetField(8, 4, v, w); }
unsigned long TestVideoConfig::GetTimecodeSource() { return fRegister12.GetField(0, 4); }
unsigned long TestVideoConfig::GetTimecodeDestination() { return fRegister12.GetField(4, 4); }
unsigned long TestVideoConfig::GetSDITimecodeType() { return fRegister12.GetField(8, 4); }
void TestVideoConfig::SetTimecodeSource(unsigned long v, int w) { fRegister12.SetField(0, 4, v, w); }
void TestVideoConfig::SetPausedInterlaceMode(unsigned long v, int w) { fRegister772.SetField(4, 1, v, w); }
void TestVideoConfig::SetPausedInterlacedField(unsigned long v, int w) { fRegister772.SetField(5, 1, v, w); }
void TestVideoConfig::SetHDMIOutputDVI(unsigned long v, int w) { fRegister532.SetField(2, 2, v >> 2, w); }
void TestVideoConfig::SetNTSCSetup(unsigned long v, int w) { fRegister512.SetField(0, 2, v, w); }
void TestVideoConfig::SetHDMIOutputColor(unsigned long v, int w) { fRegister532.SetField(0, 2, v, w); }
void TestVideoConfig::SetComponentAnalogFormat(unsigned long v, int w) { fRegister516.SetField(2, 3, v >> 2, w); }
void TestVideoConfig::SetPlaybackClockSource(unsigned long v, int w) { fRegister772.SetField(16, 4, v, w); }
void TestVideoConfig::SetAutoDetectFormat(unsigned long v, int w) { fRegister772.SetField(20, 1, v, w); }
bool TestVideoConfig::IsVideoEnabled() { return fDevice->videoEnabled; }
bool TestVideoConfig::IsPlaybackOnly() { return false; }
bool TestVideoConfig::IsDefaultModePlayback() { return false; }
unsigned long TestVideoConfig::GetInputSource() { return fRegister772.GetField(0, 4); }
unsigned long TestVideoConfig::GetPausedInterlaceMode() { return fRegister772.GetField(4, 1); }
unsigned long TestVideoConfig::GetPausedInterlacedField() { return fRegister772.GetField(5, 1); }
unsigned long TestVideoConfig::GetOperationMode() { return fRegister772.GetField(30, 2); }
unsigned long TestVideoConfig::GetAutoDetectFormat() { return fRegister772.GetField(20, 1); }
unsigned long TestVideoConfig::GetPlaybackClockSource() { return fRegister772.GetField(16, 4); }
bool TestVideoConfig::SupportsFormat(const VideoFormat& format) { return format.IsValid(); }
UString TestVideoConfig::GetFormatDescription(const VideoFormat& format, const UString&) { return format.Name(); }
UString TestVideoConfig::GetInputSourceName(unsigned long) { return UString(u"Test input"); }
UString TestVideoConfig::GetDriverVersionString() { return UString(u"1.0.0.0"); }
unsigned long TestVideoConfig::GetFirmwareVersion() { return 1; }
unsigned long TestVideoConfig::GetBootloaderVersion() { return 1; }
VideoConfig::ConfigMode* TestVideoConfig::GetCaptureConfigMode() { return &fCaptureMode; }
VideoConfig::ConfigMode* TestVideoConfig::GetPlaybackConfigMode() { return &fPlaybackMode; }

void TestVideoConfig::Update() {
  ++fDevice->polls;
  {
    std::lock_guard<std::mutex> lock(fDevice->mutex);
    fDevice->pollThreads.push_back(std::this_thread::get_id());
  }
  const uint32_t status = fDevice->statusBits | (fDevice->connected ? 0 : kStatusDisconnected);
  if (status != fStatus) {
    fStatus = status;
    fStatusChanged = true;
  }
  NotifyListeners();
}

unsigned long TestVideoConfig::GetIsochPriority() { return fIsochPriority; }

unsigned long TestVideoConfig::SetIsochPriority(unsigned long priority) {
  {
    std::lock_guard<std::mutex> lock(fDevice->mutex);
    fDevice->priorities.push_back(priority);
  }
  fIsochPriority = priority;
  return 0;
}

unsigned long TestVideoConfig::GetHardwareError() { return 0; }

bool TestVideoConfig::CanSendTimecode() { return fDevice->sendsTimecode; }

void TestVideoConfig::SendFrameTimecode(unsigned long, const TimeCodeTime& time, bool dropFrame, bool, unsigned long continuity,
                                        VideoFrame& frame) {
  frame.SetTimecode((uint32_t(time.hours) << 24) | (uint32_t(time.minutes) << 16) | (uint32_t(time.seconds) << 8) |
                        time.frames,
                    0);
  std::lock_guard<std::mutex> lock(fDevice->mutex);
  fDevice->sentTimecodes.push_back({time.hours, time.minutes, time.seconds, time.frames, dropFrame, continuity});
}
