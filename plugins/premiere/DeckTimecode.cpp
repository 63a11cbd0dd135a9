#include "plugins/premiere/DeckTimecode.h"

#include <map>
#include <mutex>

namespace zarn_premiere {

namespace {
std::mutex gDecksLock;
std::map<VideoConfig*, DeckTimecode*>& Decks() {
  static std::map<VideoConfig*, DeckTimecode*> decks;
  return decks;
}
}  // namespace

void DeckTimecode::Install(VideoConfig* config, DeckTimecode* deck) {
  std::lock_guard<std::mutex> lock(gDecksLock);
  if (deck)
    Decks()[config] = deck;
  else
    Decks().erase(config);
}

DeckTimecode* DeckTimecode::For(VideoConfig* config) {
  if (!config) return nullptr;
  std::lock_guard<std::mutex> lock(gDecksLock);
  auto found = Decks().find(config);
  return found == Decks().end() ? nullptr : found->second;
}

}  // namespace zarn_premiere
