#include "consoles/pci-console/ConsoleResources.h"

#include <mutex>

#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"

namespace pci_console {

// Drawn at build time (tools/pci-console-images): bitmaps 2, 3 and 4.
void RegisterConsoleBitmaps();

namespace {

constexpr DWORD kDropDown = CBS_DROPDOWNLIST | WS_TABSTOP;

void Register() {
  // The etched horizontal line at the top of the panel carries id 17 in
  // the template, as does the link label the console creates there: the
  // line is registered under an id of its own so that id 17 always finds
  // the label.
  constexpr int kUpperSeparator = 18;
  platform::mfc::RegisterDialogTemplate(DialogTemplate{
      kMainDialog,
      u"ZARN PCI Audio Console",
      DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
      400,
      286,
      u"Helv",
      9,
      {
          {kPanel, WC_STATICW, u"", SS_ETCHEDFRAME, 7, 7, 385, 249},
          {kUpperSeparator, WC_STATICW, u"", SS_ETCHEDHORZ, 14, 57, 372, 1},
          {kLowerSeparator, WC_STATICW, u"", SS_ETCHEDHORZ, 14, 210, 372, 1},
          {kOk, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 342, 264, 50, 15},
          {kCancel, WC_BUTTONW, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 288, 264, 50, 15},
          {kStaticText, WC_STATICW, u"S&ample Rate:", SS_RIGHT, 23, 18, 56, 10},
          {kRateCombo, WC_COMBOBOXW, u"", kDropDown, 83, 17, 93, 267},
          {kStaticText, WC_STATICW, u"Samples Per &Buffer:", SS_RIGHT, 176, 18, 65, 10},
          {kBufferCombo, WC_COMBOBOXW, u"", kDropDown, 245, 17, 93, 339},
          {kStaticText, WC_STATICW, u"&Clock Source:", SS_RIGHT, 23, 39, 56, 10},
          {kClockCombo, WC_COMBOBOXW, u"", kDropDown, 83, 37, 93, 351},
          {kStoredPairCombo, WC_COMBOBOXW, u"", kDropDown, 245, 37, 93, 351},
          {kStaticText, WC_STATICW, u"C&onfigure Interface:", SS_RIGHT, 15, 68, 64, 10},
          {kInterfaceCombo, WC_COMBOBOXW, u"", kDropDown, 83, 67, 93, 321},
          {kMonoCheck, WC_BUTTONW, u"Mo&no Routing", BS_AUTOCHECKBOX | WS_TABSTOP, 245, 74, 67, 9},
          {kRoutingCheck, WC_BUTTONW, u"&Enable Routing", BS_AUTOCHECKBOX | WS_TABSTOP, 245, 60, 68, 12},
          {kSaveButton, WC_BUTTONW, u"&Save...", BS_PUSHBUTTON | WS_TABSTOP, 14, 233, 52, 15},
          {kLoadButton, WC_BUTTONW, u"&Load...", BS_PUSHBUTTON | WS_TABSTOP, 70, 233, 52, 15},
          {kRefreshButton, WC_BUTTONW, u"&Refresh", BS_PUSHBUTTON | WS_TABSTOP, 126, 233, 52, 15},
          {kOptionsButton, WC_BUTTONW, u"&Interface Options...", BS_PUSHBUTTON | WS_TABSTOP, 182, 233, 80, 15},
          {kInterruptsCheck, WC_BUTTONW, u"Interrupts On", BS_AUTOCHECKBOX, 313, 64, 60, 12},
          {kStatusLine, WC_STATICW, u"status line", SS_LEFT, 16, 200, 316, 10},
          {kWaveRtCheck, WC_BUTTONW, u"Use &WaveRT for Windows Audio", BS_AUTOCHECKBOX | WS_TABSTOP, 14, 217, 229,
           10},
      },
      u"ZARN_WKQSCnsl_DialogClass"});
  const struct {
    UINT id;
    const char16_t* text;
  } strings[] = {
      {2001, u"Internal"},
      {2002, u"Control Track"},
      {2003, u"ADAT"},
      {2004, u"SMPTE"},
      {2005, u"Video"},
      {2006, u"Bank"},
      {2007, u"From Computer"},
      {2008, u"None"},
      {2009, u"Enable"},
      {2010, u"Input"},
      {2011, u"Output"},
      {2012, u"Source"},
      {2013, u"Total PCI Use: Inputs enabled %ld, Outputs enabled %ld, Aprx %.2f MB per second."},
      {2014, u"Disable"},
      {2015, u"AES/EBU not available at %d Hz"},
      {2016, u"Save Configuration As"},
      {2017, u"Load Configuration"},
      {2018, u"Strandlok Configuration Files (*.KQR)"},
      {2019, u"All Files (*.*)"},
      {3000, u"unknown error"},
      {3001, u"An error has occurred in the Strandlok driver: %s (%ld %s)"},
      {3002, u"An unusual error has occurred in the Strandlok driver: %ld"},
      {3003, u"An unknown error has occurred in the Strandlok driver."},
      {3004, u"Error"},
      {3005, u"An error has occured in the Strandlok Console: %s"},
      {3101, u"The Strandlok driver was not found. Reboot your computer and try again."},
      {3102, u"The Strandlok card is currently in use. Quit other applications and try again."},
      {3103, u"Ran out of memory"},
      {4001, u"Too many clients are signed in"},
      {4002, u"The requested channel is already in use"},
      {4003, u"An invalid client number was passed to the driver"},
      {4004, u"No Strandlok cards were found"},
      {4005, u"No Strandlok cards are currently available"},
      {4006, u"The Strandlok driver can not be used with this computer"},
      {4007, u"An Strandlok driver client made calls in the wrong order"},
      {4008, u"Can not change the state of the Strandlok driver while audio is playing"},
      {4009, u"An Strandlok driver client made an illegal call from interrupt level"},
      {4010, u"An Strandlok driver client passed a null or bad object reference"},
      {4011, u"An Strandlok driver client passed an invalid sample rate"},
      {4012, u"An Strandlok driver client passed an inactive input ID"},
      {4013, u"An Strandlok driver client passed an inactive output ID"},
      {4014, u"An Strandlok driver client passed a bad parameter"},
      {4015, u"Internal Strandlok driver logic error"},
      {4016, u"There is insufficient memory available to complete the operation"},
      {4017, u"A seek was performed past the beginning or end of a stream. Internal error"},
      {4018, u"The Strandlok driver was not found"},
      {4019, u"The hardware node in the registry is invalid"},
      {4020, u"Hardware resources were not allocated to the Strandlok card"},
      {4021, u"Resource conflict. No IRQs are available, or they are incorrectly allocated"},
      {4022, u"A Windows operating system error has occurred"},
      {4023, u"The Strandlok driver is too old to be used with this application. Update the driver to the latest version."},
      {4024, u"This application is too old to be used with the installed version of the Strandlok driver. Update to the latest version of this application."},
      {4025, u"Fell behind while playing audio. Increase the buffer size."},
      {4026, u"Fell behind while patching through. Increase the buffer size."},
      {4027, u"Could not communicate with the Strandlok card. Please contact ZARN tech support."},
      {4028, u"The card could not transfer data fast enough across the PCI bus. Disable inputs and outputs to prevent this from happening again."},
      {4029, u"Fell behind while playing audio. Increase the buffer size."},
      {4030, u"This application requires a PCI-KQR card.  It will not work with the PCI-KQS."},
      {4031, u"Unable to set the frame rate because it is being controlled by another application"},
      {5000,
       u"You can only slave to optical when ADAT is selected on the corresponding bank. The bank has been switched to "
       u"ADAT for you."},
      {5001,
       u"You can not slave to optical unless ADAT is selected on this bank.  The clock mode has been switched to "
       u"Strandlok internal."},
      {5002, u"The file is not a Strandlok configuration: it is longer than any configuration the driver saves."},
  };
  for (const auto& s : strings) platform::mfc::RegisterString(s.id, s.text);
  RegisterConsoleBitmaps();
}

}  // namespace

void RegisterConsoleResources() {
  static std::once_flag once;
  std::call_once(once, Register);
}

std::string ConsoleStringById(UINT id) {
  RegisterConsoleResources();
  char text[256] = {};
  LoadStringA(nullptr, id, text, sizeof text);
  return text;
}

std::string ConsoleString(int n) { return ConsoleStringById(static_cast<UINT>(2000 + n)); }

}  // namespace pci_console
