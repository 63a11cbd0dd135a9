// CoInitializeEx as programs that want a single-threaded apartment call it.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/objbase.h"

namespace {

TEST(ComInitializeExTest, AnApartmentIsCountedAndKeepsItsModel) {
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE) << "a second call on the thread";
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    int reserved = 0;
    EXPECT_EQ(CoInitializeEx(&reserved, COINIT_APARTMENTTHREADED), E_INVALIDARG);
    CoUninitialize();
    CoUninitialize();
    // Gone again: the next call makes a new one.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
    CoUninitialize();
  }).join();
}

}  // namespace
