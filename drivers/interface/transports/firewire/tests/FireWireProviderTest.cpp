// The FireWire provider and its register requests on the simulated 1394
// bus, driven by a minimal model class on the real Driver base.
#include <atomic>
#include <cstring>
#include <thread>

#include "drivers/interface/transports/CycleTimeSampler.h"
#include "drivers/interface/transports/firewire/QuadletRequest.h"
#include "drivers/interface/transports/firewire/tests/FireWireTestSupport.h"
#include "hardware/MachineDescription.h"
#include "drivers/interface/shell/SystemInfo.h"
#include "platform/win32/clock.h"

namespace fw_test {
namespace {

using hardware::FireWireUnit;

constexpr uint32_t kConfig = 0x0B14;

struct CallbackLog {
  std::atomic<int> calls{0};
  std::atomic<NTSTATUS> last{0};
  static NTSTATUS Record(PDEVICE_OBJECT, void* context, NTSTATUS status) {
    auto* log = static_cast<CallbackLog*>(context);
    log->last = status;
    ++log->calls;
    return STATUS_MORE_PROCESSING_REQUIRED;
  }
};

TEST_F(FireWireBench, IdentityIsTheDescriptionsUniqueIdAndTheFirmwareBytesOfKey17) {
  const hardware::UnitDescription d = hardware::MachineDescription::Default().units[0];
  EXPECT_EQ(fProvider->GetUniqueID(), d.unique);
  const uint32_t v = d.firmware;
  ASSERT_NE(v, 0u);
  const uint32_t word = *fProvider->GetFirmwareVersion();
  EXPECT_EQ(word & 0xFF, v & 0xFF);
  EXPECT_EQ((word >> 8) & 0xFF, (v >> 4) & 0xE0);
  EXPECT_EQ((word >> 16) & 0xFF, (v >> 12) & 0xFF);
  EXPECT_EQ(word >> 24, (v >> 20) & 0x0F);
  EXPECT_EQ(FireWireProvider::ReadUnitDirectoryEntry(0x13, fPdo), 21u);
  EXPECT_EQ(FireWireProvider::ReadUnitDirectoryEntry(0x38, fPdo), 0u) << "an absent key";
}

TEST_F(FireWireBench, AFailedUniqueIdReadIsNotKeptAndTheNextCallReadsAgain) {
  fUnit->FailRomReads(1);
  EXPECT_EQ(fProvider->GetUniqueID(), 0u);
  EXPECT_EQ(fProvider->GetUniqueID(), fUnit->UniqueId());
  fUnit->FailRomReads(1);
  EXPECT_EQ(fProvider->GetUniqueID(), fUnit->UniqueId()) << "a good read is kept";
}

TEST_F(FireWireBench, QuadletsTravelBigEndianAndTheShortFormReachesTheSameRegister) {
  ASSERT_EQ(fModel->WriteRegister(Reg(kConfig), 0x12345678), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->Register(kConfig), 0x12345678u);
  const auto accesses = fUnit->Accesses();
  ASSERT_EQ(accesses.size(), 1u);
  EXPECT_EQ(accesses[0].bytes, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));

  ASSERT_EQ(fModel->WriteRegister(0xF0000000ull + kConfig, 0xCAFEF00D), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->Register(kConfig), 0xCAFEF00Du);
  StatusBlock status{};
  EXPECT_EQ(fModel->ReadDeviceRegister(&status, Reg(kConfig)), 0xCAFEF00Du);
  EXPECT_EQ(status.code, 0u);
}

TEST_F(FireWireBench, ASynchronousReadThatTimesOutOnceAnswersTheSecondAttempt) {
  fUnit->SetRegister(0x0B28, 0x00010203);
  fUnit->IgnoreNext(1);
  AsyncRequest* request = fProvider->CreateReadRequest(Reg(0x0B28));
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->Execute(), STATUS_SUCCESS);
  EXPECT_EQ(request->GetValue(), 0x00010203u);
  EXPECT_EQ(fUnit->Accesses().size(), 2u);
  request->Release();
}

TEST_F(FireWireBench, ARequestReleasedWhileItsWriteIsWithTheBusGoesAfterItsCompletion) {
  CallbackLog log;
  AsyncRequest* request = fProvider->CreateWriteRequest(Reg(kConfig), &CallbackLog::Record, &log);
  ASSERT_NE(request, nullptr);
  fUnit->HoldNext(1);
  request->SetValue(7);
  EXPECT_EQ(request->Execute(), STATUS_SUCCESS);
  Settle();
  EXPECT_TRUE(request->IsRunning());
  EXPECT_EQ(request->References(), 2) << "the creator and the submission";
  request->Release();
  EXPECT_EQ(log.calls.load(), 0);
  EXPECT_EQ(fGuard.InFlight(), 2) << "the guard's own count and the write";
  EXPECT_EQ(fUnit->ReleaseHeld(), 1);
  Settle();
  EXPECT_EQ(log.calls.load(), 1);
  EXPECT_EQ(log.last.load(), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->Register(kConfig), 7u);
  EXPECT_EQ(fGuard.InFlight(), 1);
}

TEST_F(FireWireBench, AKeptRequestExecutedAgainInFlightSendsTheLatestValueOnCompletion) {
  CallbackLog log;
  AsyncRequest* request = fProvider->CreateWriteRequest(Reg(kConfig), &CallbackLog::Record, &log);
  ASSERT_NE(request, nullptr);
  fUnit->HoldNext(1);
  request->SetValue(0x02000100);  // a first clock word
  EXPECT_EQ(request->Execute(), STATUS_SUCCESS);
  Settle();
  request->SetValue(0x02000300);  // the next one within the same flight
  EXPECT_EQ(request->Execute(), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->WritesTo(kConfig).size(), 1u) << "nothing more sent while in flight";
  fUnit->ReleaseHeld();
  Settle();
  EXPECT_EQ(fUnit->WritesTo(kConfig), (std::vector<uint32_t>{0x02000100, 0x02000300}));
  EXPECT_EQ(fUnit->Register(kConfig), 0x02000300u);
  EXPECT_EQ(log.calls.load(), 2);
  EXPECT_FALSE(request->IsRunning());
  request->Release();
}

TEST_F(FireWireBench, DuringRemovalEverySubmissionIsRefusedAndTheOutstandingCountDrains) {
  CallbackLog log;
  AsyncRequest* held = fProvider->CreateWriteRequest(Reg(kConfig), &CallbackLog::Record, &log);
  AsyncRequest* read = fProvider->CreateReadRequest(Reg(kConfig));
  ASSERT_TRUE(held && read);
  fUnit->HoldNext(1);
  held->SetValue(1);
  held->Execute();
  Settle();
  std::thread closer([this] { fGuard.CloseAndWait(); });
  while (!fGuard.IsClosing()) std::this_thread::yield();
  EXPECT_EQ(read->Execute(), STATUS_DELETE_PENDING);
  EXPECT_EQ(fGuard.Refused(), 1);
  CallbackLog refused;
  AsyncRequest* kept = fProvider->CreateWriteRequest(Reg(kConfig), &CallbackLog::Record, &refused);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Execute(), STATUS_DELETE_PENDING);
  EXPECT_EQ(refused.last.load(), STATUS_DELETE_PENDING) << "the callback hears of the refusal";
  EXPECT_EQ(fGuard.Refused(), 2);
  EXPECT_EQ(fGuard.InFlight(), 1) << "the write still with the bus";
  fUnit->ReleaseHeld();
  closer.join();
  EXPECT_EQ(fGuard.InFlight(), 0);
  held->Release();
  read->Release();
  kept->Release();
  fGuard.Reopen();
}

TEST_F(FireWireBench, AfterABusResetStaleRequestsFailWithError26AndTheNextCarriesTheNewGeneration) {
  const ULONG before = fProvider->GetGenerationCount();
  fBuses->Reset1394();
  Settle();
  EXPECT_EQ(fModel->Resets(), (std::vector<uint32_t>{1})) << "the bus-reset routine asks for an engine reset";
  StatusBlock status{};
  fModel->ReadDeviceRegister(&status, Reg(kConfig));
  EXPECT_EQ(status.code, 26u);
  // The stale answer made the provider read the count again.
  EXPECT_EQ(fProvider->GetGenerationCount(), before + 1);
  fUnit->SetRegister(kConfig, 0x55);
  status = StatusBlock{};
  EXPECT_EQ(fModel->ReadDeviceRegister(&status, Reg(kConfig)), 0x55u);
  EXPECT_EQ(status.code, 0u);

  // A kept request takes the new count at every submission.
  fBuses->Reset1394();
  Settle();
  fProvider->UpdateGenerationCount();
  auto* kept = static_cast<QuadletRequest*>(fProvider->CreateWriteRequest(Reg(kConfig), &CallbackLog::Record, nullptr));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Block().u.AsyncWrite.ulGeneration, fBuses->Generation1394());
  kept->Release();
}

TEST_F(FireWireBench, StatusQuadletsAndBlocksReachTheModelInOrder) {
  WireNotifyAddresses();
  EXPECT_EQ(fUnit->Register(FireWireUnit::kStatusAddressHigh), 0xFFC00001u) << "local node, offset high 0x0001";
  EXPECT_EQ(fUnit->Register(FireWireUnit::kStatusAddressLow), 0u);
  ASSERT_TRUE(fUnit->SendStatusQuadlet(0x81000002));
  Settle();
  EXPECT_EQ(fModel->Words(), (std::vector<uint32_t>{0x81000002}));

  std::vector<uint32_t> burst;
  for (uint32_t i = 0; i < 128; ++i) {
    burst.push_back(0x40000000 | i);
    ASSERT_TRUE(fUnit->SendStatusQuadlet(burst.back())) << i;
  }
  Settle();
  std::vector<uint32_t> words = fModel->Words();
  words.erase(words.begin());
  EXPECT_EQ(words, burst);

  std::vector<uint8_t> block(248);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(fUnit->SendStatusBlock(block.data(), 248));
  Settle();
  ASSERT_EQ(fModel->Blocks().size(), 1u);
  EXPECT_EQ(fModel->Blocks()[0], block);
}

// A model letting go of its transport first ends the provider's
// notifications: a status block the bus has already queued reaches the
// model before the release returns, and after it the unit's writes find no
// host range and a bus reset calls nothing of the model's.
TEST_F(FireWireBench, ReleasingTheTransportDeliversTheQueuedStatusBlockAndNothingAfter) {
  WireNotifyAddresses();
  std::vector<uint8_t> block(64);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 3);
  fBuses->Pause1394(true);
  ASSERT_TRUE(fUnit->SendStatusBlock(block.data(), 64));
  std::atomic<bool> released{false};
  std::thread release([&] {
    fModel->ReleaseTransport();
    released = true;
  });
  fBuses->Pause1394(false);
  release.join();
  ASSERT_TRUE(released);
  ASSERT_EQ(fModel->Blocks().size(), 1u) << "the block already queued is not lost";
  EXPECT_EQ(fModel->Blocks()[0], block);
  EXPECT_EQ(fBuses->AddressRanges1394(), 0u);
  EXPECT_FALSE(fUnit->SendStatusBlock(block.data(), 64));
  EXPECT_FALSE(fUnit->SendStatusQuadlet(0x40000001));
  fBuses->Reset1394();
  Settle();
  EXPECT_EQ(fModel->Blocks().size(), 1u);
  EXPECT_TRUE(fModel->Words().empty());
  EXPECT_TRUE(fModel->Resets().empty()) << "the bus-reset routine was deregistered";
}

TEST_F(FireWireBench, WriteBlockSendsOneWriteAndRefusesWhileInFlightOrTooLong) {
  std::vector<uint8_t> bytes(249);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_FALSE(fProvider->WriteBlock(Reg(0x6000), bytes.data(), 249)) << "a longer block is not sent";
  EXPECT_TRUE(fUnit->Accesses().empty());

  fUnit->HoldNext(1);
  EXPECT_TRUE(fProvider->WriteBlock(Reg(0x6000), bytes.data(), 248));
  EXPECT_FALSE(fProvider->WriteBlock(Reg(0x6000), bytes.data(), 8)) << "one write at a time";
  fUnit->ReleaseHeld();
  Settle();
  const auto accesses = fUnit->Accesses();
  ASSERT_EQ(accesses.size(), 1u);
  EXPECT_EQ(accesses[0].offset, 0x6000u);
  EXPECT_EQ(accesses[0].bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 248));
  EXPECT_TRUE(fProvider->WriteBlock(Reg(0x6000), bytes.data(), 8));
  Settle();
  EXPECT_EQ(fUnit->Accesses().size(), 2u);
}

TEST_F(FireWireBench, GetCycleTimeAnswersThePreviousQueryAndZeroAfterAFailedOne) {
  platform::Clock::Advance(platform::kTicksPerSecond * 3 / 2 + 1250 * 17);  // 1.5 s and 17 cycles
  Settle();
  const uint32_t first = fProvider->GetCycleTime();
  Settle();
  const int64_t cycles = platform::Clock::Now() / 1250;
  const uint32_t second = fProvider->GetCycleTime();
  Settle();
  EXPECT_EQ(first, 0u) << "no query has completed before the first call";
  EXPECT_EQ(second >> 25, static_cast<uint32_t>((cycles / 8000) & 0x7F)) << "the first query's value, one query old";
  EXPECT_EQ((second >> 12) & 0x1FFF, static_cast<uint32_t>(cycles % 8000));
  // A refused query (the device being removed) leaves 0 behind.
  std::thread closer([this] { fGuard.CloseAndWait(); });
  closer.join();
  fProvider->GetCycleTime();
  EXPECT_EQ(fProvider->GetCycleTime(), 0u);
  fGuard.Reopen();
}

TEST_F(FireWireBench, StartStreamingAllocatesInOrderAndStopStreamingFreesEverything) {
  const ULONG budget = fBuses->BandwidthAvailable1394();
  StatusBlock status{};
  // A provider that never started frees nothing.
  fProvider->StopStreaming(&status, false);
  EXPECT_EQ(fProvider->GetTransmitChannel(), 64u);
  EXPECT_EQ(fProvider->GetReceiveChannel(), 64u);
  EXPECT_EQ(fBuses->BandwidthAvailable1394(), budget);
  StreamStart start{};
  start.blockCount = 64;
  start.descriptor = FindModelDescriptor(12);
  start.factory = fFactory;
  start.configWord = 3u << 8;  // 96 kHz: 16 frames a packet, multiplier 2
  fProvider->StartStreaming(&status, start);
  ASSERT_EQ(status.code, 0u) << status.text;
  TestEngine* engine = fFactory->lastEngine;
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->setup.framesPerPacket, 16u);
  EXPECT_EQ(engine->setup.packetsPerPeriod, 64u);
  EXPECT_EQ(engine->setup.sourceId, 0u);
  const ULONG t = 16 * 19 * 4 + 28, r = 16 * 13 * 4 + 28;
  EXPECT_EQ(fBuses->BandwidthAvailable1394(), budget - t - r);
  EXPECT_EQ(fProvider->GetTransmitChannel(), 0u);
  EXPECT_EQ(fProvider->GetReceiveChannel(), 1u);
  EXPECT_EQ(fBuses->ChannelsInUse1394(), 3u);
  EXPECT_EQ(fBuses->Resources1394(), 2u);
  EXPECT_NE(engine->transmit, nullptr);
  EXPECT_NE(engine->receive, nullptr);
  EXPECT_EQ(fModel->streamFormats, (std::vector<uint32_t>{2}));

  fProvider->StartEngine(&status);
  EXPECT_EQ(status.code, 0u);
  EXPECT_EQ(engine->starts, 1);

  fProvider->StopStreaming(&status, false);
  EXPECT_EQ(TestEngine::live, 0);
  EXPECT_EQ(fBuses->BandwidthAvailable1394(), budget);
  EXPECT_EQ(fBuses->ChannelsInUse1394(), 0u);
  EXPECT_EQ(fBuses->Resources1394(), 0u);
  EXPECT_EQ(fProvider->GetTransmitChannel(), 64u);
  EXPECT_EQ(fProvider->GetReceiveChannel(), 64u);
  fProvider->StopStreaming(&status, true);  // nothing left to free
  EXPECT_EQ(fProvider->GetTransmitChannel(), 64u);
}

TEST_F(FireWireBench, AnExhaustedBandwidthBudgetIsError25AtLine868) {
  fBuses->SetBandwidthBudget1394(600);
  StatusBlock status{};
  StreamStart start{};
  start.blockCount = 64;
  start.descriptor = FindModelDescriptor(12);
  start.factory = fFactory;
  start.configWord = 1u << 8;
  fProvider->StartStreaming(&status, start);
  EXPECT_EQ(status.code, 25u);
  EXPECT_NE(std::strstr(status.text, "FireWireProvider 868"), nullptr) << status.text;
  EXPECT_EQ(fBuses->ChannelsInUse1394(), 0u);
  fProvider->StopStreaming(&status, false);
  EXPECT_EQ(fBuses->BandwidthAvailable1394(), 600u);
}

TEST_F(FireWireBench, TheHostCapabilitiesNeedPacketsAndReturnedHeaders) {
  EXPECT_TRUE(fProvider->IsHostCapable());
  fBuses->SetHostCapabilities1394(HOST_INFO_PACKET_BASED);
  EXPECT_FALSE(fProvider->IsHostCapable());
  // S400 already counts as high speed; S800 asks for stream format 3.
  EXPECT_EQ(fProvider->GetSpeed(), 4u);
  EXPECT_TRUE(fProvider->IsHighSpeed());
  // The speed between the nodes is asked only from the system generation
  // that has the query on.
  fBuses->SetSpeed1394(SPEED_FLAGS_800);
  fProvider->DetermineSpeed();
  EXPECT_EQ(fProvider->GetSpeed(), GetOsGeneration() >= 5 ? 8u : 4u);
}

// A unit whose unit directory claims more entries than it has: the scan
// stops at the buffer's end.
TEST(FireWireDirectoryTest, ALyingDirectoryLengthIsScannedOnlyToTheBuffersEnd) {
  platform::wdm::Machine machine;
  hardware::Hardware hw;
  platform::bus::Buses buses(machine, hw);
  hardware::ConfigRom::Fields f;
  f.vendorId = hardware::kSimulatedVendorId;
  f.uniqueId = 0x5A524E0000990001ull;
  f.softwareVersion = 21;
  f.firmwareVersion = 0x020000;
  f.unitLengthExcess = 40;
  const uint32_t slot = hw.Plug(std::make_shared<FireWireUnit>("Liar", f));
  ASSERT_EQ(buses.Start(), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  PDEVICE_OBJECT pdo = buses.ChildOf(slot);
  ASSERT_NE(pdo, nullptr);
  EXPECT_EQ(FireWireProvider::ReadUnitDirectoryEntry(0x13, pdo), 21u);
  EXPECT_EQ(FireWireProvider::ReadUnitDirectoryEntry(0x3C, pdo), 0u);
  std::string left;
  EXPECT_TRUE(buses.Stop(&left)) << left;
}

}  // namespace
}  // namespace fw_test
