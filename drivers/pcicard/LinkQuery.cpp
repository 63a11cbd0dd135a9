#include "drivers/pcicard/LinkQuery.h"

namespace sl {

bool LinkQuery::Start(LinkManager* manager, IdentityListener* listener, uint32_t link) {
  fManager = manager;
  fListener = listener;
  fLink = link;
  return Register(kRequest, sizeof kRequest);
}

void LinkQuery::OnReply(const uint8_t* m, uint32_t length) {
  if (length <= 11 || !fListener) return;
  const uint32_t family = m[8] | (static_cast<uint32_t>(m[9]) << 8);
  const uint32_t model = m[10] | (static_cast<uint32_t>(m[11]) << 8);
  fListener->AttachInterface(fLink, family, model, m, length);
}

}  // namespace sl
