// The driver's message texts and clock-source words, as the user reads them.
#pragma once

namespace zarnasio {

inline constexpr char kNoOutputsText[] =
    "ASIO cannot use this ZARN PCI configuration because no outputs are enabled.";
inline constexpr char kConsoleNotFoundText[] =
    "The ZARN PCI audio console could not be found.  You may need to resintall the ZARN PCI audio software.";
inline constexpr char kConsoleFailedText[] =
    "An unexpected error occurred while trying to open the ZARN PCI audio console.  You may need to resintall the "
    "ZARN PCI audio software.";
inline constexpr char kOfflineText[] =
    "The ZARN PCI ASIO driver has gone offline.  To continue using the ZARN PCI ASIO Driver, you must either "
    "reselect the ASIO driver using the System command in the Audio menu, or Quit and restart this application.";
inline constexpr char kRateBusyText[] =
    "The ASIO driver cannot change the sample rate right now because another application is using ZARN PCI audio "
    "(probably with the Wave driver).";

inline constexpr char kClockInternal[] = "Internal";
inline constexpr char kClockControlTrack[] = "Control Track";
inline constexpr char kClockAdat[] = "ADAT";
inline constexpr char kClockSmpte[] = "SMPTE";
inline constexpr char kClockVideo[] = "Video";

// The console's answer and where the console lives under the program files.
inline constexpr char kConsoleMessageName[] = "Zarn_RunDialogBoxApp_Message_v1";
inline constexpr char kConsolePath[] = "\\ZARN\\Audio\\ZARN PCI Audio Console.exe";

}  // namespace zarnasio
