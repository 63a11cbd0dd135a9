// The video console's installed skin on the simulated machine: the
// pictures and the string table that zarn-video-console-images drew at
// build time, copied into the machine's Resources folder of "Video\ZARN
// Video". The program calls it at start, tests once per machine root.
#pragma once

#include <string>

namespace video_console_skin {

inline constexpr char16_t kProduct[] = u"Video\\ZARN Video";

std::string GeneratedFolder();
// False (with the reason) when the generated skin is missing or a copy
// fails.
bool Install(std::string* error = nullptr);
std::string InstalledFolder();

}  // namespace video_console_skin
