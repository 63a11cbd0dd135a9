// With the multimedia scheduler's module installed, a session's
// notification thread joins the "Pro Audio" task and sets it to high
// priority; the module is loaded once and serves every later session.
#include <gtest/gtest.h>

#include <string>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/tests/ClientApiFixture.h"
#include "platform/com/libloaderapi.h"

namespace {

using WaitFunction = int (*)(int ms, char16_t* task, int capacity, int* priority);
using JoinsFunction = int (*)();

void OnEvent(uint64_t, uint32_t, uint32_t, uint32_t) {}

class ProAudioPriorityTest : public ClientApiFixture {
 protected:
  static void SetUpTestSuite() {
    // Installed before the first session asks for it.
    ASSERT_TRUE(platform::com::InstallModule(ZARN_FAKE_AVRT_MODULE, u"C:\\Windows\\System32\\avrt.dll"));
  }
  int Joined(std::u16string* task, int* priority) {
    HMODULE module = LoadLibraryW(u"avrt.dll");
    EXPECT_NE(module, nullptr);
    auto wait = reinterpret_cast<WaitFunction>(GetProcAddress(module, "FakeAvrtWait"));
    char16_t text[32];
    const int joins = wait(10000, text, 32, priority);
    *task = text;
    FreeLibrary(module);
    return joins;
  }
  // The module stays loaded for the program: joins of earlier runs count.
  int JoinsSoFar() {
    HMODULE module = LoadLibraryW(u"avrt.dll");
    EXPECT_NE(module, nullptr);
    const int joins = reinterpret_cast<JoinsFunction>(GetProcAddress(module, "FakeAvrtJoins"))();
    FreeLibrary(module);
    return joins;
  }
  void StartSession() {
    StatusBlock status{};
    const ClientTarget target{clientapi::CallbackWord(&OnEvent), 0, 0};
    EXPECT_NE(zarnfw::RegisterClient(&status, 1, target), 0u);
    EXPECT_TRUE(zarnfw::Dispatcher().SessionReceivesNotifications());
  }
};

TEST_F(ProAudioPriorityTest, NotificationThreadsJoinTheProAudioTaskAtHighPriority) {
  const int before = JoinsSoFar();
  StartSession();
  std::u16string task;
  int priority = 0;
  EXPECT_EQ(Joined(&task, &priority), before + 1);
  EXPECT_EQ(task, u"Pro Audio");
  EXPECT_EQ(priority, 2);
  // A later session's thread reuses the module.
  zarnfw::DestroyApiSession();
  StartSession();
  EXPECT_EQ(Joined(&task, &priority), before + 2);
  EXPECT_EQ(priority, 2);
}

}  // namespace
