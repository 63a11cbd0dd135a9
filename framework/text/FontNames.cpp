#include "framework/text/FontNames.h"

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"

namespace Orvanta {

namespace {

struct LocalizedFaces {
  bool fLoaded = false;
  UString fNames[4];
};

LocalizedFaces& Faces() {
  static LocalizedFaces* faces = new LocalizedFaces;
  return *faces;
}

}  // namespace

UString MapFontName(int fontNumber) {
  LocalizedFaces& faces = Faces();
  if (!faces.fLoaded) {
    // A table that cannot be read throws; the next mapping tries again.
    UString names[4] = {GetLocalizedString("Font1"), GetLocalizedString("Font2"), GetLocalizedString("Font3"),
                        GetLocalizedString("Font4")};
    for (int i = 0; i < 4; ++i) faces.fNames[i] = names[i];
    faces.fLoaded = true;
  }
  switch (fontNumber) {
    case 0: return faces.fNames[0];
    case 1: return faces.fNames[1];
    case 2: return faces.fNames[2];
    case 3: return faces.fNames[3];
    case 4: return UString(u"Helvetica Neue Bold");
    case 5: return UString(u"Helvetica Neue Condensed Bold");
    case 6: return UString(u"Helvetica Neue Bold Italic");
    case 7: return UString(u"Helvetica Neue");
    default: return faces.fNames[1];
  }
}

void ForgetFontNames() { Faces() = LocalizedFaces(); }

}  // namespace Orvanta
