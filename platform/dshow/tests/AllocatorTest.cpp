// The memory allocator: the agreed pool, aligned buffers after their
// prefix, samples that come back on their last release with their times
// and flags reset, a GetBuffer that waits while every buffer is out and
// one that Decommit wakes with a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dshow/allocator.h"

namespace {

struct AllocatorTest : ::testing::Test {
  void SetUp() override {
    allocator = new CMemAllocator();
    ALLOCATOR_PROPERTIES request{2, 1000, 16, 8}, actual{};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 2);
    EXPECT_EQ(actual.cbBuffer, 1000);
    ASSERT_EQ(allocator->Commit(), S_OK);
  }
  void TearDown() override { allocator->Release(); }
  CMemAllocator* allocator = nullptr;
};

TEST_F(AllocatorTest, SamplesComeBackOnTheirLastReleaseReset) {
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(sample->GetPointer(&data), S_OK);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
  EXPECT_EQ(sample->GetSize(), 1000);
  REFERENCE_TIME start = 333667, stop = 667334, a, b;
  EXPECT_EQ(sample->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetPreroll(TRUE);
  EXPECT_EQ(sample->SetActualDataLength(1001), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample->SetActualDataLength(800), S_OK);
  ASSERT_EQ(sample->GetTime(&a, &b), S_OK);
  EXPECT_EQ(a, 333667);
  EXPECT_EQ(b, 667334);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  EXPECT_EQ(sample->IsPreroll(), S_OK);
  sample->AddRef();
  sample->Release();
  EXPECT_EQ(allocator->FreeCount(), 1);
  sample->Release();
  EXPECT_EQ(allocator->FreeCount(), 2);
  ALLOCATOR_PROPERTIES request{4, 10, 3, 0}, actual{};
  allocator->Decommit();
  EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BADALIGN);
  allocator->Commit();
  IMediaSample* again = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&again, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(again->GetActualDataLength(), 1000);
  EXPECT_EQ(again->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(again->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  again->Release();
}

TEST_F(AllocatorTest, GetBufferWaitsWhileEveryBufferIsOut) {
  IMediaSample* first = nullptr;
  IMediaSample* second = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&first, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(allocator->GetBuffer(&second, nullptr, nullptr, 0), S_OK);
  IMediaSample* none = nullptr;
  EXPECT_EQ(allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  std::atomic<bool> got{false};
  IMediaSample* third = nullptr;
  std::thread waiter([&] {
    EXPECT_EQ(allocator->GetBuffer(&third, nullptr, nullptr, 0), S_OK);
    got = true;
  });
  // The waiter can only return once a buffer comes back.
  EXPECT_FALSE(got.load());
  first->Release();
  waiter.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(third, first);

  std::thread woken([&] { EXPECT_EQ(allocator->GetBuffer(&none, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED); });
  // Decommit wakes the waiter whether it is waiting already or not.
  allocator->Decommit();
  woken.join();
  EXPECT_EQ(none, nullptr);
  second->Release();
  third->Release();
}

TEST(Allocator, WithoutPropertiesItCannotCommit) {
  auto* allocator = new CMemAllocator();
  EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
  IMediaSample* sample = nullptr;
  EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  void* unknown = nullptr;
  EXPECT_EQ(allocator->QueryInterface(IID_IMemAllocator, &unknown), S_OK);
  allocator->Release();
  EXPECT_EQ(allocator->Release(), 0u);
}

}  // namespace
