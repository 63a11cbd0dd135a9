// A machine with the interface driver's control device (its recording
// method switch installed) and the stand-in of the PCI card driver's
// control device (with a recording switch of its own). Every test leaves
// both client libraries without a session.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/testing/CardControlDevice.h"
#include "clientapi/testing/RecordingMethodSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"

class ClientApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fMachine = std::make_unique<interface_test::DriverMachine>();
    ApiSession::SetMethodHost(&fInterfaceSwitch);
    fCard = std::make_unique<clientapi_testing::CardControlDevice>(&fCardSwitch);
    ASSERT_TRUE(fCard->Loaded());
  }
  void TearDown() override {
    zarnfw::DisableDriverApi(false);
    zarn::DisableDriverApi(false);
    zarnfw::DestroyApiSession();
    zarn::DestroyApiSession();
    fCard.reset();
    fMachine.reset();
  }

  clientapi_testing::RecordingMethodSwitch fInterfaceSwitch;
  clientapi_testing::RecordingMethodSwitch fCardSwitch;
  std::unique_ptr<interface_test::DriverMachine> fMachine;
  std::unique_ptr<clientapi_testing::CardControlDevice> fCard;
};
