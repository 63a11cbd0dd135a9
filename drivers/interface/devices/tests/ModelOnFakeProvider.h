// A model class started on a fake transport: the provider maker hands the
// model the test's FakeProvider, and the fixture owns both.
#pragma once

#include <gtest/gtest.h>

#include <new>

#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"

namespace model_test {

// The provider the next model made on the fake transport receives.
inline FakeProvider*& NextProvider() {
  static FakeProvider* next = nullptr;
  return next;
}

inline TransportProvider* MakeNextProvider(ProviderKind, uint32_t, const DeviceContext&) {
  FakeProvider* provider = NextProvider();
  NextProvider() = nullptr;
  return provider;
}

// Model is built with its unit number, started, and its start-up writes
// cleared from the provider's log.
template <class Model, uint32_t kUnit>
class ModelOnFakeProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    Driver::SetProviderMaker(&MakeNextProvider);
    provider = new FakeProvider;
    NextProvider() = provider;
    model = new (std::nothrow) Model(kUnit, context, nullptr, FindModelDescriptor(Model::kModelCode), kBusFireWire);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->Start(), STATUS_SUCCESS);
    provider->log.clear();
  }
  void TearDown() override {
    delete model;
    Driver::SetProviderMaker(nullptr);
  }

  DeviceContext context;
  FakeProvider* provider = nullptr;
  Model* model = nullptr;
  StatusBlock status = {};
};

}  // namespace model_test
