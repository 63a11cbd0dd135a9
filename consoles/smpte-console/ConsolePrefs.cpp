#include "consoles/smpte-console/ConsolePrefs.h"

#include "consoles/smpte-console/CStream.h"
#include "consoles/smpte-console/ConsoleClient.h"

namespace smpte_console {

void ConsolePrefs::ReadBody(CStream& stream) {
  const int32_t top = stream.ReadLong();
  const int32_t left = stream.ReadLong();
  stream.ReadLong();  // width and height: the window has a fixed size
  stream.ReadLong();
  if (fClient) fClient->MoveWindowTo(MakePoint(static_cast<int16_t>(left), static_cast<int16_t>(top)));
}

void ConsolePrefs::WriteBody(CStream& stream) {
  Point origin = 0;
  Size size = 0;
  if (fClient) fClient->GetWindowBounds(&origin, &size);
  stream.WriteLong(PointV(origin));
  stream.WriteLong(PointH(origin));
  stream.WriteLong(SizeWidth(size));
  stream.WriteLong(SizeHeight(size));
}

}  // namespace smpte_console
