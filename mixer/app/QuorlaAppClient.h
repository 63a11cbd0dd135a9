// What the device list asks of the application: to end the program.
#pragma once

class QuorlaAppClient {
 public:
  virtual ~QuorlaAppClient() = default;
  // Posts the quit message with exit code 0.
  virtual void Quit() = 0;
};
