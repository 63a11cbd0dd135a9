#include "clientapi/fw/FWCnslException.h"

namespace zarnfw {

void ThrowIfDriverError(const FWCnslException& record) {
  if (record.code == 0) return;
  FWCnslException copy = record;
  // The driver's text is used as a C string by whoever catches the record.
  copy.text[sizeof(copy.text) - 1] = '\0';
  throw copy;
}

}  // namespace zarnfw
