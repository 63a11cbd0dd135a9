#include "video/lib/VideoDriverClient.h"

#include <typeinfo>

#include "video/lib/DriverClient.h"

VideoDriverClient::VideoDriverClient() : VideoDriverClientBase(typeid(VideoDriverClient)) { Register(); }

VideoDriverClient::~VideoDriverClient() {
  Unregister();
  // A derived class that did not unregister at its own level is never
  // left listed once its memory goes.
  if (fRegistered) {
    DriverClient::Instance().RemoveClient(this);
    fRegistered = false;
  }
  DriverClient::Instance().UnregisterIfUnused();
}

void VideoDriverClient::HandleNotification(uint32_t, uint32_t, uint32_t, uint32_t) {}

void VideoDriverClient::Register() {
  if (!IsFullyConstructed() || fRegistered) return;
  DriverClient& driver = DriverClient::Instance();
  if (driver.AddClient(this)) {
    fClientID = driver.GetClientID();
    fRegistered = true;
  }
}

void VideoDriverClient::Unregister() {
  if (!IsFullyConstructed() || !fRegistered) return;
  DriverClient::Instance().RemoveClient(this);
  fRegistered = false;
}
