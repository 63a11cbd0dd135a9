// A booted machine with one simulated PCI video card and the library's
// service of it; the configuration is made by the service as a client
// makes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/pcivideo/PciVideoCard.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoService.h"
#include "video/lib/tests/VideoMachineFixture.h"

class PCIVideoConfig;
class RequestRecorder;

class PCIVideoFixture : public VideoMachineFixture {
 protected:
  PCIVideoFixture();
  ~PCIVideoFixture() override;
  void TearDown() override;
  // Plugs a card of the model, with more words of its machine-description
  // line if given, and finds its service.
  void PlugCard(const char* model = "1", const std::string& words = {});
  // The service's configuration (kept in fConfig).
  PCIVideoConfig* OpenConfig();
  // Commands the card took that wrote `key` since `from`.
  size_t WritesOf(uint32_t key, size_t from = 0) const;
  // Moves the machine clock on by `ms` in small steps, the card and the
  // kernel settling after each, so that no command waits past its time.
  void Step(int ms, int stepMs = 2);
  // As Step, but after each step waits (in real time, bounded) until the
  // machine's threads sleep again, so a thread the step woke, such as the
  // audio buffer thread, has done its work before the clock moves on.
  void StepSettled(int ms, int stepMs = 1);
  // Runs the work on a thread of its own while the clock steps.
  void RunStepping(const std::function<void()>& work);
  size_t CommandCount() const { return fCard->Commands().size(); }
  // From now on every call of the driver method `selector` on the
  // connection (0: on any) is answered with `reply` (copied into the
  // caller's output record, as far as it reaches) in place of the driver:
  // a reply the driver never gives, to see what the library makes of it.
  // Another call replaces the answer.
  void AnswerInsteadOfTheDriver(uint32_t selector, std::vector<uint8_t> reply, uint32_t connection = 0);

  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::unique_ptr<VideoService> fService;
  VideoConfigPtr fConfig;
  std::unique_ptr<RequestRecorder> fAnswers;
};
