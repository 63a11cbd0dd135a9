#include "plugins/premiere/DeckTimecode.h"

#include <map>
#include <mutex>

#include "video/lib/Sony9PinMaster.h"

namespace zarn_premiere {

namespace {

std::mutex gDecksLock;
std::map<VideoConfig*, DeckTimecode*>& Decks() {
  static std::map<VideoConfig*, DeckTimecode*> decks;
  return decks;
}

// The library's deck controllers, by the device's configuration.
class LibraryDeck final : public DeckTimecode {
 public:
  explicit LibraryDeck(VideoConfigPtr config) : fConfig(std::move(config)) {}
  void SetRateInfo(double frameRate, bool dropFrame) override {
    zarn::Sony9PinMaster::SetRateInfo(fConfig, frameRate, dropFrame);
  }
  void SetMatchFrameNumber(uint32_t frame) override { zarn::Sony9PinMaster::SetMatchFrameNumber(fConfig, frame); }
  void WaitForNextFrameNumber() override { zarn::Sony9PinMaster::WaitForNextFrameNumber(fConfig); }
  bool GetTimecodeInfo(int type, uint32_t& frame, uint32_t& deviceStamp) override {
    return zarn::Sony9PinMaster::GetTimecodeInfo(
        fConfig, type == 0 ? zarn::Sony9PinMaster::kMatchFrame : zarn::Sony9PinMaster::kCurrentFrame, frame,
        deviceStamp);
  }
  bool IsDetectedTimeCodeDropFrame(bool& dropFrame) override {
    return zarn::Sony9PinMaster::IsDetectedTimeCodeDropFrame(fConfig, dropFrame);
  }

 private:
  VideoConfigPtr fConfig;
};

}  // namespace

void DeckTimecode::Install(VideoConfig* config, DeckTimecode* deck) {
  std::lock_guard<std::mutex> lock(gDecksLock);
  if (deck)
    Decks()[config] = deck;
  else
    Decks().erase(config);
}

std::shared_ptr<DeckTimecode> DeckTimecode::For(const VideoConfigPtr& config) {
  VideoConfig* key = const_cast<VideoConfigPtr&>(config).get();
  if (!key) return nullptr;
  {
    std::lock_guard<std::mutex> lock(gDecksLock);
    auto found = Decks().find(key);
    if (found != Decks().end()) return std::shared_ptr<DeckTimecode>(found->second, [](DeckTimecode*) {});
  }
  return std::make_shared<LibraryDeck>(config);
}

}  // namespace zarn_premiere
