// The name of the running application, for the files named after it.
#pragma once

class UString;

namespace Orvanta {

// Answers the name of the process-wide application object, or false when
// there is none. The application object installs its source while it
// exists.
using ApplicationNameSource = bool (*)(UString& name);
void SetApplicationNameSource(ApplicationNameSource source);

// The application object's name; without one, the product name of the
// resource locator.
UString GetApplicationName();

}  // namespace Orvanta
