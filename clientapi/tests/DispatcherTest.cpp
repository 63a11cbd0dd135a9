// The dispatchers of both libraries over the real control device and the
// card stand-in: session creation, the version check, the enable flag, the
// card driver's skip rule and the dispatcher's own failure codes.
#include <cstring>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/common/ParamBlockWriter.h"
#include "clientapi/fw/FireWireSession.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/tests/ClientApiFixture.h"
#include "platform/wdm/wdm.h"

namespace {

using clientapi_testing::CardControlDevice;

class DispatcherTest : public ClientApiFixture {};

StatusBlock StaleStatus(uint32_t code) {
  StatusBlock status{};
  std::strcpy(status.text, "stale text");
  status.code = code;
  return status;
}

TEST_F(DispatcherTest, VersionIsCheckedOncePerSession) {
  StatusBlock status{};
  fCardSwitch.SetResult(48000);
  EXPECT_EQ(zarn::GetSampleRate(&status), 48000u);
  EXPECT_EQ(zarn::GetSampleRate(&status), 48000u);
  EXPECT_EQ(status.code, 0u);
  EXPECT_EQ(CardControlDevice::VersionChecks(), 1u);
  zarn::DestroyApiSession();
  EXPECT_EQ(zarn::GetSampleRate(&status), 48000u);
  EXPECT_EQ(CardControlDevice::VersionChecks(), 2u);
}

TEST_F(DispatcherTest, RefusedVersionSetsItsCodeWithEmptyTextAndIsCheckedAgainOnEveryCall) {
  struct Case {
    uint32_t driverVersion;
    uint32_t code;
  };
  for (const Case c : {Case{25, 19}, Case{27, 20}}) {
    SCOPED_TRACE(c.driverVersion);
    CardControlDevice::SetDriverVersion(c.driverVersion);
    const uint32_t checksBefore = CardControlDevice::VersionChecks();
    for (int call = 0; call < 2; ++call) {
      StatusBlock status = StaleStatus(0);
      fCardSwitch.SetResult(7);
      EXPECT_EQ(zarn::GetSampleRate(&status), 0u);
      EXPECT_EQ(status.code, c.code);
      EXPECT_EQ(status.text[0], '\0');
      EXPECT_FALSE(zarn::Dispatcher().HasSession());
    }
    EXPECT_EQ(CardControlDevice::VersionChecks(), checksBefore + 2);
    EXPECT_EQ(fCardSwitch.CallCount(), 0u);
  }
  CardControlDevice::SetDriverVersion(26);
  StatusBlock status{};
  fCardSwitch.SetResult(7);
  EXPECT_EQ(zarn::GetSampleRate(&status), 7u);
  EXPECT_EQ(status.code, 0u);
}

TEST_F(DispatcherTest, InterfaceDriverAnswersAClientVersionOtherThan26) {
  struct Case {
    uint32_t clientVersion;
    uint32_t code;
  };
  for (const Case c : {Case{25, 20}, Case{27, 19}}) {
    clientapi::ApiDispatcher dispatcher([] { return std::make_unique<FireWire::Audio_ClientModeApiSession>(); },
                                        c.clientVersion);
    StatusBlock status = StaleStatus(0);
    clientapi::ParamBlockWriter block(&status);
    EXPECT_EQ(dispatcher.Call(29, block.Data(), 8), 0u);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.text[0], '\0');
    EXPECT_FALSE(dispatcher.HasSession());
  }
  EXPECT_EQ(fInterfaceSwitch.CallCount(), 0u);
}

TEST_F(DispatcherTest, AbsentDeviceGivesCode15AndTheNextCallTriesAgain) {
  fCard.reset();
  StatusBlock status = StaleStatus(0);
  EXPECT_EQ(zarn::GetSampleRate(&status), 0u);
  EXPECT_EQ(status.code, 15u);
  EXPECT_EQ(status.text[0], '\0');
  EXPECT_FALSE(zarn::Dispatcher().HasSession());

  fCard = std::make_unique<CardControlDevice>(&fCardSwitch);
  fCardSwitch.SetResult(44100);
  status = StatusBlock{};
  EXPECT_EQ(zarn::GetSampleRate(&status), 44100u);
  EXPECT_EQ(status.code, 0u);
}

TEST_F(DispatcherTest, DisabledApiAnswers0AndTouchesNothing) {
  zarnfw::DisableDriverApi(true);
  zarn::DisableDriverApi(true);
  StatusBlock status = StaleStatus(7);
  EXPECT_EQ(zarnfw::GetSampleRate(&status), 0u);
  EXPECT_EQ(zarn::GetSampleRate(&status), 0u);
  EXPECT_EQ(status.code, 7u);
  EXPECT_STREQ(status.text, "stale text");
  EXPECT_FALSE(zarnfw::Dispatcher().HasSession());
  EXPECT_FALSE(zarn::Dispatcher().HasSession());
  EXPECT_EQ(fInterfaceSwitch.CallCount() + fCardSwitch.CallCount(), 0u);

  zarnfw::DisableDriverApi(false);
  fInterfaceSwitch.SetResult(96000);
  StatusBlock fresh{};
  EXPECT_EQ(zarnfw::GetSampleRate(&fresh), 96000u);
}

TEST_F(DispatcherTest, CardDriverSkipsAnOperationWhileTheCodeIsSet) {
  fCardSwitch.SetResult(5);
  StatusBlock status = StaleStatus(14);
  EXPECT_EQ(zarn::GetClockSource(&status), 0u);
  EXPECT_EQ(status.code, 14u);
  EXPECT_EQ(CardControlDevice::PerformedCount(), 0u);
  status.code = 0;
  EXPECT_EQ(zarn::GetClockSource(&status), 5u);
  EXPECT_EQ(CardControlDevice::PerformedCount(), 1u);
}

TEST_F(DispatcherTest, BothLibrariesKeepIndependentSessionsLocksAndFlags) {
  StatusBlock status{};
  zarnfw::GetSampleRate(&status);
  zarn::GetSampleRate(&status);
  ASSERT_TRUE(zarnfw::Dispatcher().HasSession());
  ASSERT_TRUE(zarn::Dispatcher().HasSession());
  zarn::DestroyApiSession();
  zarnfw::DisableDriverApi(true);
  EXPECT_TRUE(zarnfw::Dispatcher().HasSession());
  EXPECT_TRUE(zarn::Dispatcher().IsEnabled());
  EXPECT_FALSE(zarnfw::Dispatcher().IsEnabled());
  ASSERT_EQ(fInterfaceSwitch.Calls().size(), 1u);
  ASSERT_EQ(fCardSwitch.Calls().size(), 1u);
  EXPECT_NE(fInterfaceSwitch.Calls()[0].sessionId, fCardSwitch.Calls()[0].sessionId);
}

TEST_F(DispatcherTest, FailedRequestSetsAnErrorCodeInsteadOfReadingAsSuccess) {
  fInterfaceSwitch.SetHandler([](ApiSession&, uint32_t, ParamBlockReader&) -> uint32_t {
    ExRaiseStatus(STATUS_DEVICE_REMOVED);
    return 1;
  });
  StatusBlock status = StaleStatus(0);
  EXPECT_EQ(zarnfw::GetSampleRate(&status), 0u);
  EXPECT_EQ(status.code, clientapi::kRequestFailedCode);
  EXPECT_EQ(status.text[0], '\0');
}

TEST_F(DispatcherTest, DriverTextIsEndedWithinItsEightyBytes) {
  fCardSwitch.SetHandler([](ApiSession&, uint32_t, ParamBlockReader& reader) -> uint32_t {
    StatusBlock* status = reader.Status();
    std::memset(status->text, 'E', sizeof(status->text));
    status->code = 33;
    return 0;
  });
  StatusBlock status{};
  zarn::GetSampleRate(&status);
  EXPECT_EQ(status.code, 33u);
  EXPECT_EQ(status.text[79], '\0');
  EXPECT_EQ(std::strlen(status.text), 79u);
}

TEST_F(DispatcherTest, RegisterClientEntryMakesSureOfTheSessionItself) {
  StatusBlock status{};
  const ClientTarget target{1, 2, 3};
  EXPECT_EQ(zarn::RegisterClient(&status, 1, target), clientapi_testing::RecordingMethodSwitch::kFirstClientId);
  ASSERT_EQ(fCardSwitch.Targets().size(), 1u);
  EXPECT_EQ(fCardSwitch.Targets()[0].callback, 1u);
  EXPECT_EQ(fCardSwitch.Targets()[0].context, 2u);

  zarn::DestroyApiSession();
  fCard.reset();
  status = StatusBlock{};
  EXPECT_EQ(zarn::RegisterClient(&status, 1, target), 0u);
  EXPECT_EQ(status.code, 15u);
}

}  // namespace
