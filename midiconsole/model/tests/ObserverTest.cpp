// Providers and dependents: two-sided registration, delivery by listener
// interface, either side destroyed first, and the argument conversions of
// the messengers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "midiconsole/model/InterfaceDataMessages.h"
#include "midiconsole/model/Provider.h"
#include "midiconsole/model/ProviderMessenger.h"
#include "midiconsole/model/WithReferenceCount.h"

namespace {

class ThingProvider : public EZProvider {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void ThingChanged(uint8_t value) = 0;
  };
  class OtherListener : public virtual EZDependent {
   public:
    virtual void OtherChanged(uint16_t value, bool flag) = 0;
  };
  void TellThing(uint8_t value) {
    Message1<Listener, uint8_t, uint8_t> m(&Listener::ThingChanged, value);
    NotifyDependents(m);
  }
  void TellOther(const Field* field) {
    Message2<OtherListener, uint16_t, const Field*, bool, bool> m(&OtherListener::OtherChanged, field, true);
    NotifyDependents(m);
  }
};

// Implements both interfaces with one dependent part.
class Both : public ThingProvider::Listener, public ThingProvider::OtherListener {
 public:
  void ThingChanged(uint8_t value) override { fLog.push_back("thing " + std::to_string(value)); }
  void OtherChanged(uint16_t value, bool flag) override {
    fLog.push_back("other " + std::to_string(value) + (flag ? " on" : " off"));
  }
  std::vector<std::string> fLog;
};

class OnlyThing : public ThingProvider::Listener {
 public:
  void ThingChanged(uint8_t value) override { fValues.push_back(value); }
  std::vector<uint8_t> fValues;
};

// A dependent of no interface of the provider.
class Stranger : public EZDependent {};

TEST(ObserverTest, ADuplicateRegistrationIsReportedEachTimeAndKeptOnce) {
  ThingProvider provider;
  OnlyThing dependent;
  provider.AddDependent(&dependent);
  ::testing::internal::CaptureStdout();
  provider.AddDependent(&dependent);
  provider.AddDependent(&dependent);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Dependent already in list\nProvider already in list\n"
            "Dependent already in list\nProvider already in list\n");
  EXPECT_EQ(provider.DependentCount(), 1u);
  EXPECT_EQ(dependent.ProviderCount(), 1u);
  provider.TellThing(7);
  EXPECT_EQ(dependent.fValues, (std::vector<uint8_t>{7}));
}

TEST(ObserverTest, EachMessageReachesTheMatchingInterfaceOnceAndStrangersAreSkipped) {
  ThingProvider provider;
  Both both;
  OnlyThing only;
  Stranger stranger;
  provider.AddDependent(&stranger);
  provider.AddDependent(&both);
  provider.AddDependent(&only);
  EXPECT_EQ(provider.DependentCount(), 3u);
  // A two-byte field arrives as its big-endian number.
  GlobalParameters global;  // any message: its fields hold the bytes
  global.FieldAt(12)->Set(0x0102);
  provider.TellThing(3);
  provider.TellOther(global.FieldAt(12));
  EXPECT_EQ(both.fLog, (std::vector<std::string>{"thing 3", "other 258 on"}));
  EXPECT_EQ(only.fValues, (std::vector<uint8_t>{3}));
  // A one-byte field converts to its byte.
  global.FieldAt(9)->Set(0x42);
  Message1<ThingProvider::Listener, uint8_t, const Field*> byField(&ThingProvider::Listener::ThingChanged,
                                                                   global.FieldAt(9));
  provider.NotifyDependents(byField);
  EXPECT_EQ(only.fValues, (std::vector<uint8_t>{3, 0x42}));
  EXPECT_EQ(both.fLog.back(), "thing 66");
}

TEST(ObserverTest, WhicheverSideGoesFirstNoEntryOutlivesItsObject) {
  // The provider first.
  OnlyThing a, b;
  {
    ThingProvider provider;
    provider.AddDependent(&a);
    provider.AddDependent(&b);
    EXPECT_TRUE(a.HasProviderList());
  }
  EXPECT_FALSE(a.HasProviderList());
  EXPECT_FALSE(b.HasProviderList());
  // The dependent first, with two providers.
  ThingProvider p1, p2;
  {
    OnlyThing d;
    OnlyThing stays;
    p1.AddDependent(&d);
    p2.AddDependent(&d);
    p1.AddDependent(&stays);
    EXPECT_EQ(d.ProviderCount(), 2u);
    p1.RemoveDependent(&stays);
    stays.RemoveProvider(&p1);
  }
  EXPECT_FALSE(p1.HasDependentList());
  EXPECT_FALSE(p2.HasDependentList());
  p1.TellThing(1);  // nothing to reach, nothing dangling
  // Heap objects destroyed in both orders (ASan sees any use after free).
  auto provider = std::make_unique<ThingProvider>();
  auto dependent = std::make_unique<Both>();
  provider->AddDependent(dependent.get());
  dependent.reset();
  EXPECT_FALSE(provider->HasDependentList());
  dependent = std::make_unique<Both>();
  provider->AddDependent(dependent.get());
  provider.reset();
  EXPECT_FALSE(dependent->HasProviderList());
}

TEST(ObserverTest, RemovalsDropTheListAndReportWhatIsMissing) {
  ThingProvider provider;
  OnlyThing d, other;
  ::testing::internal::CaptureStdout();
  provider.RemoveDependent(&d);
  d.RemoveProvider(&provider);
  provider.AddDependent(&d);
  provider.RemoveDependent(&other);
  other.RemoveProvider(&provider);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Null DependentList\nNull ProviderListNot in dependent list\nNull ProviderList");
  provider.RemoveDependent(&d);
  d.RemoveProvider(&provider);
  EXPECT_FALSE(provider.HasDependentList());
  EXPECT_FALSE(d.HasProviderList());
  provider.TellThing(9);
  EXPECT_TRUE(d.fValues.empty());
}

class Counted : public WithReferenceCount {
 public:
  explicit Counted(bool* gone) : fGone(gone) {}
  ~Counted() override { *fGone = true; }
  bool* fGone;
};

TEST(ObserverTest, TheLastReleaseDeletes) {
  bool gone = false;
  auto* shared = new Counted(&gone);
  EXPECT_EQ(shared->ReferenceCount(), 1);
  shared->AddReference();
  EXPECT_EQ(shared->Release(), 1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(shared->Release(), 0);
  EXPECT_TRUE(gone);
}

}  // namespace
