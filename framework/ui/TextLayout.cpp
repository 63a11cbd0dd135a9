#include "framework/ui/TextLayout.h"

#include <atomic>

namespace Orvanta {

namespace {
std::atomic<TextLayoutFactory> gFactory{nullptr};
}

TextLayout* TextLayout::Create() {
  TextLayoutFactory factory = gFactory.load();
  return factory ? factory() : nullptr;
}

void SetTextLayoutFactory(TextLayoutFactory factory) { gFactory.store(factory); }

}  // namespace Orvanta
