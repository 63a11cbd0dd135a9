// The slot order of the object model's virtual interfaces, which clients
// call by slot: formats, isoc, modes, frames, listeners, mode registers,
// audio objects, arbitration clients and the firmware updater.
#include <gtest/gtest.h>

#include <vector>

#include "video/lib/AudioClass.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/tests/SlotOf.h"

namespace {

void ExpectInOrder(const std::vector<size_t>& slots, size_t first, const char* what) {
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], first + i) << what << " operation " << i;
}

TEST(ObjectModelSlots, FormatImplementations) {
  using F = VideoFormatImpl;
  ExpectInOrder({SlotOf(&F::Copy), SlotOf(&F::CopyHardwareFormat), SlotOf(&F::IsValid), SlotOf(&F::QTFormat),
                 SlotOf(&F::IsNTSC), SlotOf(&F::Equals), SlotOf(&F::BytesPerFrame), SlotOf(&F::GetMaxBytesPerFrame),
                 SlotOf(&F::Width), SlotOf(&F::Height), SlotOf(&F::Name), SlotOf(&F::GetFlags),
                 SlotOf(&F::IsBottomFieldFirst), SlotOf(&F::GetNumPossibleFrameRates),
                 SlotOf(&F::GetNthPossibleFrameRate)},
                2, "VideoFormatImpl");
}

TEST(ObjectModelSlots, IsocFramesListenersAndModeRegisters) {
  using I = VideoIsoc;
  ExpectInOrder({SlotOf(&I::Claim), SlotOf(&I::Unclaim), SlotOf(&I::IsClaimed), SlotOf(&I::Retain),
                 SlotOf(&I::Release), SlotOf(&I::GetPlaybackMode), SlotOf(&I::GetCaptureMode),
                 SlotOf(&I::StartEngine), SlotOf(&I::StopEngine), SlotOf(&I::TimestampToSystemTime),
                 SlotOf(&I::PrepareHardware), SlotOf(&I::ModeReleased), SlotOf(&I::ResetToIdle),
                 SlotOf(&I::TeardownHardware)},
                2, "VideoIsoc");
  ExpectInOrder({SlotOf(&VideoFrame::WriteToBuffer), SlotOf(&VideoFrame::ReadFromBuffer),
                 SlotOf(&VideoFrame::WriteVANCCaption)},
                2, "VideoFrame");
  using L = VideoConfig::Listener;
  ExpectInOrder({SlotOf(&L::StatusChanged), SlotOf(&L::ConfigChanged), SlotOf(&L::AudioStarted)}, 2, "Listener");
  using M = VideoConfig::ConfigMode;
  ExpectInOrder({SlotOf(&M::GetFrameRateCode), SlotOf(&M::GetFrameRate), SlotOf(&M::IsNTSC),
                 SlotOf(&M::IsProgressive), SlotOf(&M::GetPulldown), SlotOf(&M::SetFrameRateCode),
                 SlotOf(&M::SetFrameRate), SlotOf(&M::ValidateFrameRate), SlotOf(&M::Apply)},
                2, "ConfigMode");
}

// The mode's protected operations, taken where they can be named.
struct ModeSlots : VideoMode {
  static std::vector<size_t> Protected() {
    return {SlotOf(&ModeSlots::DoReleaseFrame), SlotOf(&ModeSlots::ReleaseFrame)};
  }
};

TEST(ObjectModelSlots, ModesCarryTheirDestructorAmongTheirOperations) {
  using M = VideoMode;
  ExpectInOrder({SlotOf(&M::SetFormat), SlotOf(&M::GetFormat), SlotOf(&M::GetFrameRate), SlotOf(&M::GetFrameDelay),
                 SlotOf(&M::GetBufferFrameCount), SlotOf(&M::Start), SlotOf(&M::Stop),
                 SlotOf(&M::GetPlaybackStatusFlag), SlotOf(&M::IsActive), SlotOf(&M::SetFlags),
                 SlotOf(&M::GetFlags), SlotOf(&M::GetNumFramesReady), SlotOf(&M::GetFrame), SlotOf(&M::CanGetFrame),
                 SlotOf(&M::WasFrameDropped), SlotOf(&M::IsCapture), SlotOf(&M::PrepareStart), SlotOf(&M::Stopped),
                 SlotOf(&M::InsertingPulldown)},
                0, "VideoMode");
  // Slots 19 and 20 are the destructor's.
  ExpectInOrder(ModeSlots::Protected(), 21, "VideoMode");
}

TEST(ObjectModelSlots, AudioObjectsAndArbitrationClients) {
  using A = AudioClass;
  EXPECT_EQ(SlotOf(&A::GetInputSamples), 0u) << "before the destructor";
  ExpectInOrder({SlotOf(&A::GetBufferFrames), SlotOf(&A::GetUnitValue), SlotOf(&A::GetSampleRate),
                 SlotOf(&A::GetASIODriverDisplayName), SlotOf(&A::Open), SlotOf(&A::SetChannelMode),
                 SlotOf(&A::GetNumberOfInputs), SlotOf(&A::GetInputNames), SlotOf(&A::SetSampleRate),
                 SlotOf(&A::AttachReceiver), SlotOf(&A::DetachReceiver), SlotOf(&A::GetASIODriverName),
                 SlotOf(&A::ApplyInputChannels), SlotOf(&A::ResetSync), SlotOf(&A::StartDeviceAudio),
                 SlotOf(&A::StopDeviceAudio), SlotOf(&A::FindSampleOfFrame), SlotOf(&A::GetDeviceTimeOfFrame)},
                3, "AudioClass");
  EXPECT_EQ(SlotOf(&AudioReceiver::ReceiveAudio), 2u) << "the receiver's third entry";
  using C = PreferredDevice::Client;
  ExpectInOrder({SlotOf(&C::AcquireVideo), SlotOf(&C::ReleaseVideo), SlotOf(&C::AcquiredVideo),
                 SlotOf(&C::AcquireAudio), SlotOf(&C::ReleaseAudio), SlotOf(&C::AcquiredAudio)},
                2, "PreferredDevice::Client");
}

TEST(ObjectModelSlots, FirmwareUpdaterAfterItsDestructor) {
  using U = FirmwareUpdater;
  ExpectInOrder({SlotOf(&U::GetBootloaderVersion), SlotOf(&U::GetImageVersion), SlotOf(&U::IsDevicePresent),
                 SlotOf(&U::Update), SlotOf(&U::GetState), SlotOf(&U::GetProgress), SlotOf(&U::GetTimeEstimate)},
                2, "FirmwareUpdater");
}

}  // namespace
