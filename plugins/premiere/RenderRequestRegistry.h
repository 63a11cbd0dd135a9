// The keys of the frames the player has asked the editor to render. The
// editor answers on its own thread, possibly after the request was
// cancelled and its key handed out again; a key therefore carries a
// generation in its high 32 bits, bumped at each reuse and by Reset, so a
// late answer to a cancelled request never matches the request that took
// over its slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "framework/app/Mutex.h"

namespace zarn {

class Player;

class RenderRequestRegistry {
 public:
  static constexpr int kSlots = 128;

  RenderRequestRegistry();
  RenderRequestRegistry(const RenderRequestRegistry&) = delete;
  RenderRequestRegistry& operator=(const RenderRequestRegistry&) = delete;

  // The process's registry, made on first use.
  static RenderRequestRegistry& Instance();

  // Maps a free key to the time; false, with nothing changed, when every
  // slot is taken.
  bool Add(int64_t time, int64_t& key);
  // Frees the first key mapped to the time.
  bool RemoveTime(int64_t time);
  // The time of a key still mapped, which is freed.
  bool Take(int64_t key, int64_t& time);
  void Reset();
  size_t Outstanding();

  Player* GetPlayer() const { return fPlayer.load(); }
  void SetPlayer(Player* player) { fPlayer = player; }
  // Clears the player only when it is still this one.
  void ClearPlayer(Player* player) { fPlayer.compare_exchange_strong(player, nullptr); }
  // The editor's PPix suite of the last player registered: a frame whose
  // render completes while no player is registered goes back through it.
  void SetPPixSuite(const void* suite) {
    if (suite) fPPixSuite = suite;
  }
  const void* GetPPixSuite() const { return fPPixSuite.load(); }

 private:
  void Refill();

  Orvanta::Mutex fMutex;
  std::map<int64_t, int64_t> fTimes;
  std::vector<uint32_t> fFree;
  uint32_t fGeneration[kSlots] = {};
  std::atomic<Player*> fPlayer{nullptr};
  std::atomic<const void*> fPPixSuite{nullptr};
};

}  // namespace zarn
