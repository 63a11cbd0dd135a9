// The interface console's driver client, its listeners, the configuration
// change scope and the message boxes for driver errors.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/AudioDriverClient.h"
#include "clientapi/fw/ConfigChangeScope.h"
#include "clientapi/fw/DriverListener.h"
#include "clientapi/fw/DriverMessages.h"
#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/tests/ClientApiFixture.h"
#include "clientapi/tests/PollUntil.h"
#include "drivers/interface/shell/NotifySink.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window_system.h"

namespace {

using namespace std::chrono_literals;
using zarnfw::AudioDriverClient;
using zarnfw::DriverListener;
using zarnfw::FWCnslException;

struct Box {
  std::u16string text;
  std::u16string caption;
  UINT type;
};

class DriverClientTest : public ClientApiFixture {
 protected:
  void SetUp() override {
    ClientApiFixture::SetUp();
    platform::ui::SetMessageBoxHandler([this](HWND, const char16_t* text, const char16_t* caption, UINT type) {
      fBoxes.push_back({text, caption, type});
      return IDOK;
    });
  }
  void TearDown() override {
    platform::ui::SetMessageBoxHandler(nullptr);
    zarnfw::SetDriverStringLookup(nullptr);
    ClientApiFixture::TearDown();
  }
  // Counts of each operation the driver side saw.
  size_t CountOf(uint32_t selector) {
    size_t n = 0;
    for (const auto& call : fInterfaceSwitch.Calls()) n += call.selector == selector;
    return n;
  }
  // Posts a driver event to the target the client registered.
  void PostEvent(uint32_t bits, uint32_t a, uint32_t b) {
    ASSERT_FALSE(fInterfaceSwitch.Targets().empty());
    ASSERT_TRUE(NotifySink::PostEvent(fInterfaceSwitch.Targets().back(), bits, a, b));
  }

  std::vector<Box> fBoxes;
};

// Polls a listener until its flag is set; the notification thread delivers.
bool WaitForFlag(DriverListener& listener) {
  return PollUntil([&] { return listener.TakeEventFlag(); });
}

TEST_F(DriverClientTest, OneRegistrationServesAllListenersAndTheLastUnregisters) {
  auto first = std::make_unique<DriverListener>(1);
  auto second = std::make_unique<DriverListener>(1);
  EXPECT_EQ(CountOf(6), 1u);
  EXPECT_EQ(first->ClientId(), clientapi_testing::RecordingMethodSwitch::kFirstClientId);
  EXPECT_EQ(second->ClientId(), first->ClientId());
  first.reset();
  EXPECT_EQ(CountOf(7), 0u);
  EXPECT_EQ(AudioDriverClient::Instance().ClientId(), second->ClientId());
  second.reset();
  EXPECT_EQ(CountOf(7), 1u);
  EXPECT_EQ(AudioDriverClient::Instance().ClientId(), 0u);
  EXPECT_EQ(AudioDriverClient::Instance().ListenerCount(), 0u);
}

TEST_F(DriverClientTest, RegistrationErrorReachesTheCallerAndIsShown) {
  fInterfaceSwitch.SetHandler([](ApiSession&, uint32_t, ParamBlockReader& reader) -> uint32_t {
    StatusBlock* status = reader.Status();
    std::strcpy(status->text, "Error 22 hoster 10\n");
    status->code = 22;
    return 0;
  });
  DriverListener* listener = nullptr;
  try {
    listener = new DriverListener(1);
    FAIL() << "no exception";
  } catch (const FWCnslException& e) {
    EXPECT_EQ(e.code, 22u);
    EXPECT_STREQ(e.file, "configclasses");
  }
  delete listener;
  ASSERT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(fBoxes[0].text, zarnfw::DriverErrorString(22));
  EXPECT_EQ(AudioDriverClient::Instance().ListenerCount(), 0u);
  EXPECT_EQ(AudioDriverClient::Instance().ClientId(), 0u);

  // The quiet form swallows it and carries client ID 0.
  DriverListener quiet(1, DriverListener::Quiet{});
  EXPECT_EQ(quiet.ClientId(), 0u);
  EXPECT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(AudioDriverClient::Instance().ListenerCount(), 0u);
}

TEST_F(DriverClientTest, NoDriverAtRegistrationThrowsCode15) {
  fMachine.reset();
  EXPECT_THROW(AudioDriverClient::Instance().AddListener(nullptr, 1), FWCnslException);
  EXPECT_EQ(AudioDriverClient::Instance().ListenerCount(), 0u);
}

TEST_F(DriverClientTest, PollingListenerAccumulatesEventBitsUntilTaken) {
  DriverListener listener(1);
  PostEvent(0x1, 0, 0);
  ASSERT_TRUE(WaitForFlag(listener));
  PostEvent(0x4, 0, 0);
  PostEvent(0x20, 0, 0);
  // The bits of all three events are ORed together until taken; the last
  // one posted is the last delivered.
  uint32_t bits = 0;
  PollUntil([&] { return ((bits |= listener.TakeEventBits()) & 0x20) != 0; });
  EXPECT_EQ(bits, 0x25u);
  listener.TakeEventFlag();
  EXPECT_EQ(listener.TakeEventBits(), 0u);
  EXPECT_FALSE(listener.TakeEventFlag());
}

struct CallbackLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> values;
};

void ListenerCallback(uint64_t context, uint32_t bits, uint32_t value1, uint32_t value2) {
  auto* log = reinterpret_cast<CallbackLog*>(static_cast<uintptr_t>(context));
  std::lock_guard<std::mutex> lock(log->mutex);
  log->values.insert(log->values.end(), {bits, value1, value2});
  log->changed.notify_all();
}

TEST_F(DriverClientTest, ListenerWithCallbackIsCalledAndOneWithZeroContextWordPolls) {
  CallbackLog log;
  const ClientTarget withCallback{clientapi::CallbackWord(&ListenerCallback), clientapi::ContextWord(&log), 0};
  // Context whose low word is 0: treated as a polling listener.
  const ClientTarget lowZero{clientapi::CallbackWord(&ListenerCallback), 0xABCD00000000ull, 0};
  DriverListener called(withCallback, false);
  DriverListener polled(lowZero, true);
  EXPECT_EQ(CountOf(6), 1u);
  PostEvent(32, 5, 6);
  std::unique_lock<std::mutex> wait(log.mutex);
  ASSERT_TRUE(log.changed.wait_for(wait, 10s, [&] { return log.values.size() >= 3; }));
  EXPECT_EQ(log.values, (std::vector<uint32_t>{32, 5, 6}));
  wait.unlock();
  ASSERT_TRUE(WaitForFlag(polled));
  EXPECT_EQ(polled.TakeEventBits(), 32u);
}

TEST_F(DriverClientTest, ConfigChangeScopeClosesWithTheCountItOpened) {
  std::vector<uint32_t> ended;
  fInterfaceSwitch.SetHandler([&](ApiSession&, uint32_t selector, ParamBlockReader& reader) -> uint32_t {
    reader.Status();
    if (selector == 40) ended.push_back(reader.U32());
    return selector == 38 ? 3 : 0;
  });
  {
    zarnfw::ConfigChangeScope scope;
    EXPECT_EQ(scope.Count(), 3u);
  }
  EXPECT_EQ(ended, (std::vector<uint32_t>{3}));

  fInterfaceSwitch.SetHandler([&](ApiSession&, uint32_t selector, ParamBlockReader& reader) -> uint32_t {
    StatusBlock* status = reader.Status();
    if (selector == 38) status->code = 22;
    if (selector == 40) ended.push_back(reader.U32());
    return 0;
  });
  EXPECT_THROW(zarnfw::ConfigChangeScope(), FWCnslException);
  EXPECT_EQ(ended.size(), 1u);
}

// ShowDriverException's text by code.
TEST_F(DriverClientTest, DriverExceptionTextIsChosenByCode) {
  FWCnslException e("/home/build/console/src/configclasses.cpp", 412);
  std::strcpy(e.text, "Error 33 hoster.cpp 88\n");
  struct Case {
    uint32_t code;
    bool tableAvailable;
    std::u16string text;
  };
  const std::u16string generic33 =
      u"The driver has reported a ZARN error 33.\n\nCalled from file rc/configclasses.cpp line 412.\n\nDriver file "
      u"Error 33 hoster.cpp 88\n.";
  const Case cases[] = {
      {11, true, u"A bad parameter was passed in a call to the ZARN Audio driver."},
      {19, true, u"The ZARN Audio driver is too old for your hardware."},
      {33, true, generic33},
      {4, false, u"No ZARN Audio devices detected.\n\n"},
      {15, false, u"No ZARN Audio devices detected.\n\n"},
      {13, false, u"The ZARN driver requires more memory\n\nDriver file Error 33 hoster.cpp 88\n"},
      {20, false,
       u"Version mismatch.  The application can't communicate with the driver.\n\nDriver file Error 33 hoster.cpp 88\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.tableAvailable) zarnfw::SetDriverStringLookup(nullptr);
    else zarnfw::SetDriverStringLookup([](uint32_t) -> const char16_t* { return nullptr; });
    e.code = c.code;
    fBoxes.clear();
    zarnfw::ShowDriverException(e);
    ASSERT_EQ(fBoxes.size(), 1u);
    EXPECT_EQ(fBoxes[0].text, c.text);
    EXPECT_EQ(fBoxes[0].caption, u"ZARN Audio");
    EXPECT_EQ(fBoxes[0].type & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
  }
}

TEST_F(DriverClientTest, ShortSourcePathsAreShownWhole) {
  FWCnslException e("configclasses", 7);
  e.code = 40;
  EXPECT_EQ(zarnfw::DriverExceptionText(e),
            u"The driver has reported a ZARN error 40.\n\nCalled from file configclasses line 7.\n\nDriver file .");
}

TEST_F(DriverClientTest, ConsoleErrorsAndUnknownExceptionsHaveTheirBoxes) {
  EXPECT_EQ(zarnfw::ConsoleErrorText({"configclasses", 9, 1}), u"No ZARN Audio devices detected.");
  EXPECT_EQ(zarnfw::ConsoleErrorText({"configclasses", 9, 2}),
            u"An error occoured during file operation.\n\nFile configclasses, Line 9 \nError Code 2");
  EXPECT_EQ(zarnfw::ConsoleErrorText({"configclasses", 9, 0}),
            u"An undefined error has occurred.\n\nFile configclasses, Line 9 \nError Code 0");
  zarnfw::ShowUnknownExceptionMessage();
  ASSERT_EQ(fBoxes.size(), 1u);
  EXPECT_EQ(fBoxes[0].caption, u"Error");
  EXPECT_EQ(fBoxes[0].type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(DriverClientTest, ThrownRecordCarriesAnEndedCopyOfTheDriverText) {
  FWCnslException record("configclasses", 3);
  std::memset(record.text, 'x', sizeof(record.text));
  record.code = 27;
  try {
    zarnfw::ThrowIfDriverError(record);
    FAIL();
  } catch (const FWCnslException& e) {
    EXPECT_EQ(std::strlen(e.text), 79u);
    EXPECT_EQ(e.code, 27u);
    EXPECT_EQ(e.line, 3u);
  }
  record.code = 0;
  EXPECT_NO_THROW(zarnfw::ThrowIfDriverError(record));
}

}  // namespace
