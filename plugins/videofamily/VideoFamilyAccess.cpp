#include "plugins/videofamily/VideoFamilyAccess.h"

#include <atomic>

namespace ZarnVideoFamily {

namespace {
std::atomic<Resolver*> gResolver{nullptr};
std::atomic<Resolver*> gFallback{nullptr};

Resolver* InUse() {
  Resolver* resolver = gResolver;
  return resolver ? resolver : gFallback.load();
}
}  // namespace

void SetResolver(Resolver* resolver) { gResolver = resolver; }
void SetFallbackResolver(Resolver* resolver) { gFallback = resolver; }

PCIConfigAccess* AsPCI(VideoConfig* config) {
  Resolver* resolver = InUse();
  return config && resolver ? resolver->AsPCI(*config) : nullptr;
}

FireWireConfigAccess* AsFireWire(VideoConfig* config) {
  Resolver* resolver = InUse();
  return config && resolver ? resolver->AsFireWire(*config) : nullptr;
}

}  // namespace ZarnVideoFamily
