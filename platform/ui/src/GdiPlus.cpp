#include <mutex>
#include <set>

#include "platform/ui/gdiplus.h"

namespace {

struct Tokens {
  std::mutex lock;
  std::set<ULONG_PTR> out;
  ULONG_PTR next = 1;
};

Tokens& K() {
  static Tokens* tokens = new Tokens;
  return *tokens;
}

}  // namespace

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion < 1 || input->GdiplusVersion > 2) return UnsupportedGdiplusVersion;
  // A suppressed background thread needs the hooks in the output record.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) *output = GdiplusStartupOutput{};
  std::lock_guard<std::mutex> lock(K().lock);
  *token = K().next++;
  K().out.insert(*token);
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  std::lock_guard<std::mutex> lock(K().lock);
  K().out.erase(token);
}

}  // namespace Gdiplus

namespace platform::ui {
int GdiplusActiveTokens() {
  std::lock_guard<std::mutex> lock(K().lock);
  return static_cast<int>(K().out.size());
}
}  // namespace platform::ui
