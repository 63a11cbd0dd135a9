// The kernel's reach into a caller's memory while a machine thread acts
// for another process: the request's own buffers (its snapshots), and the
// output the program found writable, whose writes go back with the answer
// instead of into the program. This process stands for the caller here;
// its memory is reached as any caller's is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/wdm/caller.h"

namespace {

using platform::wdm::CallerScope;
using platform::wdm::CopyFromCallerMemory;
using platform::wdm::CopyToCallerMemory;
using platform::wdm::IsWritableCallerMemory;

std::string Record(uint32_t offset, const std::string& bytes) {
  std::string record;
  for (uint32_t word : {offset, static_cast<uint32_t>(bytes.size())})
    for (int k = 0; k < 4; ++k) record += static_cast<char>((word >> (8 * k)) & 0xFF);
  return record + bytes;
}

TEST(CallerMemory, WritesIntoTheWritableOutputComeBackMergedAndLeaveTheProgramsMemoryAlone) {
  char out[64];
  std::memset(out, 'a', sizeof out);
  const pid_t self = getpid();
  CallerScope caller(self);
  caller.AddSnapshot(out, out, sizeof out, true);
  ASSERT_TRUE(IsWritableCallerMemory(self, out + 8, 16));
  // Two writes that overlap, one that touches the second's end, one apart.
  ASSERT_TRUE(CopyToCallerMemory(self, out + 4, "XY", 2));
  ASSERT_TRUE(CopyToCallerMemory(self, out + 5, "ZW", 2));
  ASSERT_TRUE(CopyToCallerMemory(self, out + 7, "V", 1));
  ASSERT_TRUE(CopyToCallerMemory(self, out + 60, "QRST", 4));
  EXPECT_EQ(std::string(out, sizeof out), std::string(64, 'a')) << "written before the answer";
  // What the driver reads back is what it wrote.
  char back[5] = {};
  ASSERT_TRUE(CopyFromCallerMemory(self, back, out + 3, 5));
  EXPECT_EQ(std::string(back, 5), "aXZWV");
  EXPECT_EQ(caller.TakeWrittenBytes(out), Record(4, "XZWV") + Record(60, "QRST"));
  EXPECT_EQ(caller.TakeWrittenBytes(out), "") << "taken once";
}

TEST(CallerMemory, AWriteBeyondTheOutputOrIntoTheInputReachesTheProgramAtOnce) {
  struct {
    char in[16];
    char out[16];
    char after[16];
  } memory;
  std::memset(&memory, 'a', sizeof memory);
  const pid_t self = getpid();
  CallerScope caller(self);
  caller.AddSnapshot(memory.in, memory.in, sizeof memory.in);
  caller.AddSnapshot(memory.out, memory.out, sizeof memory.out, true);
  // Over the output's end: the program's memory now, the snapshot too.
  ASSERT_TRUE(CopyToCallerMemory(self, memory.out + 14, "1234", 4));
  EXPECT_EQ(std::string(memory.out + 14, 2), "12");
  EXPECT_EQ(std::string(memory.after, 2), "34");
  // Into the input, which the program did not say it may write.
  ASSERT_TRUE(CopyToCallerMemory(self, memory.in + 2, "IN", 2));
  EXPECT_EQ(std::string(memory.in + 2, 2), "IN");
  char back[2];
  ASSERT_TRUE(CopyFromCallerMemory(self, back, memory.out + 14, 2));
  EXPECT_EQ(std::string(back, 2), "12");
  EXPECT_EQ(caller.TakeWrittenBytes(memory.out), "");
  EXPECT_EQ(caller.TakeWrittenBytes(memory.in), "") << "the input keeps nothing back";
}

}  // namespace
