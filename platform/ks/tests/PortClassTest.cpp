#include <gtest/gtest.h>

#include <cstring>

#include "platform/ks/ports.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/pool.h"

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("Test");
const GUID IID_Inner = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// An object that answers one interface of its own, aggregated or not.
struct IInner : IUnknown {
  virtual int Value() = 0;
};

class Inner : public IInner, public CUnknown {
 public:
  explicit Inner(PUNKNOWN outer, int* destroyed) : CUnknown(outer), fDestroyed(destroyed) {}
  ~Inner() override { ++*fDestroyed; }
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_Inner) {
      *object = static_cast<IInner*>(this);
      AddRef();
      return STATUS_SUCCESS;
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  int Value() override { return 42; }

 private:
  int* fDestroyed;
};

// An outer object counting what its aggregated inner object forwards.
struct Outer : IUnknown {
  NTSTATUS QueryInterface(REFIID, PVOID*) override {
    ++queries;
    return STATUS_INVALID_PARAMETER;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  int queries = 0;
  ULONG refs = 1;
};

TEST(PortClassTest, UnknownCountsItselfOrDelegatesToItsOuterUnknown) {
  platform::wdm::Machine machine;
  int destroyed = 0;
  auto* alone = new (NonPagedPool, kTag) Inner(nullptr, &destroyed);
  alone->NonDelegatingAddRef();
  PVOID inner = nullptr;
  ASSERT_EQ(alone->QueryInterface(IID_Inner, &inner), STATUS_SUCCESS);
  EXPECT_EQ(static_cast<IInner*>(inner)->Value(), 42);
  PVOID unknown = nullptr;
  ASSERT_EQ(static_cast<IInner*>(inner)->QueryInterface(IID_IUnknown, &unknown), STATUS_SUCCESS);
  EXPECT_EQ(static_cast<PUNKNOWN>(unknown), alone->GetOuterUnknown());
  static_cast<PUNKNOWN>(unknown)->Release();
  static_cast<IInner*>(inner)->Release();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(alone->Release(), 0u);
  EXPECT_EQ(destroyed, 1);

  Outer outer;
  auto* aggregated = new (NonPagedPool, kTag) Inner(&outer, &destroyed);
  aggregated->NonDelegatingAddRef();
  aggregated->AddRef();
  EXPECT_EQ(outer.refs, 2u);  // the inner object's IUnknown goes to the outer one
  PVOID none = nullptr;
  EXPECT_EQ(aggregated->QueryInterface(IID_Inner, &none), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(outer.queries, 1);
  aggregated->Release();
  aggregated->NonDelegatingRelease();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(platform::wdm::Pool::Allocations(kTag), 0u);
}

class Sink : public IServiceSink, public CUnknown {
 public:
  Sink() : CUnknown(nullptr) {}
  IMP_UNKNOWN_FORWARDING
  void RequestService() override { ++served; }
  int served = 0;
};

TEST(PortClassTest, NotifyServesTheGroupsMembers) {
  platform::wdm::Machine machine;
  PSERVICEGROUP group = nullptr;
  ASSERT_EQ(PcNewServiceGroup(&group, nullptr), STATUS_SUCCESS);
  auto* sink = new (NonPagedPool, kTag) Sink();
  sink->AddRef();
  ASSERT_EQ(group->AddMember(sink), STATUS_SUCCESS);
  PPORT port = nullptr;
  ASSERT_EQ(PcNewPort(&port, CLSID_PortWaveCyclic), STATUS_SUCCESS);
  auto* cyclic = static_cast<platform::ks::PortWaveCyclic*>(static_cast<IPortWaveCyclic*>(port));
  cyclic->Notify(group);
  cyclic->Notify(group);
  EXPECT_EQ(sink->served, 2);
  EXPECT_EQ(cyclic->Notifications(), 2u);
  group->RemoveMember(sink);
  cyclic->Notify(group);
  EXPECT_EQ(sink->served, 2);
  sink->Release();
  group->Release();
  port->Release();
  PPORT unknownPort = nullptr;
  const GUID other = {1, 2, 3, {}};
  EXPECT_EQ(PcNewPort(&unknownPort, other), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(unknownPort, nullptr);
}

// A miniport whose Init can fail.
class Miniport : public IMiniportWaveRT, public CUnknown {
 public:
  explicit Miniport(NTSTATUS init) : CUnknown(nullptr), fInit(init) {}
  IMP_UNKNOWN_FORWARDING
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IMiniportWaveRT || iid == IID_IMiniport) {
      *object = static_cast<IMiniportWaveRT*>(this);
      AddRef();
      return STATUS_SUCCESS;
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* d) override {
    *d = &filter;
    return STATUS_SUCCESS;
  }
  NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTWAVERT port) override {
    initPort = port;
    return fInit;
  }
  NTSTATUS NewStream(PMINIPORTWAVERTSTREAM*, PPORTWAVERTSTREAM, ULONG, BOOLEAN, PKSDATAFORMAT) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  NTSTATUS GetDeviceDescription(PDEVICE_DESCRIPTION) override { return STATUS_NOT_IMPLEMENTED; }
  PCFILTER_DESCRIPTOR filter{};
  PPORTWAVERT initPort = nullptr;

 private:
  NTSTATUS fInit;
};

TEST(PortClassTest, PortInitRunsTheMiniportsInitAndTakesItsDescription) {
  platform::wdm::Machine machine;
  for (NTSTATUS init : {STATUS_SUCCESS, STATUS_UNSUCCESSFUL}) {
    auto* miniport = new (NonPagedPool, kTag) Miniport(init);
    miniport->AddRef();
    PPORT port = nullptr;
    ASSERT_EQ(PcNewPort(&port, CLSID_PortWaveRT), STATUS_SUCCESS);
    auto* rt = static_cast<platform::ks::PortWaveRT*>(static_cast<IPortWaveRT*>(port));
    EXPECT_EQ(port->Init(nullptr, nullptr, static_cast<IMiniportWaveRT*>(miniport), nullptr, nullptr), init);
    EXPECT_EQ(miniport->initPort, static_cast<IPortWaveRT*>(rt));
    if (init == STATUS_SUCCESS) {
      EXPECT_EQ(rt->Description(), &miniport->filter);
      EXPECT_EQ(rt->Miniport(), static_cast<IMiniportWaveRT*>(miniport));
      rt->Disconnect();
    } else {
      EXPECT_EQ(rt->Miniport(), nullptr);  // a failed Init keeps no miniport
    }
    port->Release();
    EXPECT_EQ(miniport->Release(), 0u);
  }
  EXPECT_EQ(platform::wdm::Pool::Allocations(kTag), 0u);
}

TEST(PortClassTest, WaveRTStreamPagesAreMappedAndFreed) {
  platform::wdm::Machine machine;
  auto* stream = new (NonPagedPool, kTag) platform::ks::PortWaveRTStream();
  stream->AddRef();
  PHYSICAL_ADDRESS high;
  high.QuadPart = -1;
  PMDL mdl = stream->AllocatePagesForMdl(high, 3 * PAGE_SIZE + 10);
  ASSERT_NE(mdl, nullptr);
  EXPECT_GE(MmGetMdlByteCount(mdl), 3 * PAGE_SIZE + 10);
  auto* bytes = static_cast<uint8_t*>(stream->MapAllocatedPages(mdl, MmCached));
  ASSERT_NE(bytes, nullptr);
  std::memset(bytes, 0x5A, 3 * PAGE_SIZE + 10);
  EXPECT_EQ(stream->GetPhysicalPagesCount(mdl), 4u);
  stream->UnmapAllocatedPages(bytes, mdl);
  stream->FreePagesFromMdl(mdl);
  stream->Release();
  EXPECT_EQ(platform::wdm::Pool::Allocations(kTag), 0u);
}

}  // namespace
