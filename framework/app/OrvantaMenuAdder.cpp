#include "framework/app/OrvantaMenuAdder.h"

void OrvantaMenuAdder::UpdateMenuBar() {
  if (fParent) fParent->UpdateMenuBar();
}

void OrvantaMenuAdder::RebuildMenus() {
  if (fParent) fParent->RebuildMenus();
}
