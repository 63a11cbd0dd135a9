// The console's bitmaps: putting the resources into the program, and
// registering them with the bitmap cache in the order the console's
// dialog does.
#pragma once

namespace smpte_console {

class BitmapCache;

// Puts every bitmap resource of the console into the program's resources
// (once); false when one of them is no usable picture.
bool RegisterSmpteBitmapResources();
// Digit colour 10046 with each digit mask 10049..10058, colour 10047 with
// each, colour 10062 with mask 10059, 10102 with 10101, then without mask
// 10039, 10040, 10042, 10043, 10044, 10045, 10048, 10061.
void RegisterConsoleBitmaps(BitmapCache& cache);

}  // namespace smpte_console
