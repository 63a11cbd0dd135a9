// The installed package: what the package's setup puts on a Windows
// machine, put on the simulated one in one step. One table says what goes
// where (Table()); Install() carries it out on the current machine root,
// and Listing() says what a machine holds of it.
//
// Every machine has the package: zarn-machine serve installs it before it
// serves, and a program that boots a machine of its own installs it before
// it boots (programs attached to a served machine find it there). Programs
// then start and load each other by the places and keys of the table, as
// on Windows: CreateProcessW of "C:\Program Files (x86)\ZARN\Video\ZARN
// Video.exe" starts the built zarn-video attached to the same machine, a
// host's CoCreateInstance of an ASIO driver loads the built module from the
// place its class key names.
//
// What the table holds:
// - program files: each a name for the built program (a link to it), at
//   the place its callers name, under the 32-bit program files for the
//   32-bit programs;
// - modules: the ASIO drivers and COM servers with their class keys
//   (InprocServer32), the ASIO drivers listed under "SOFTWARE\ASIO\<name>"
//   with CLSID and Description, the control-surface plug-in listed for the
//   mixer console; the editing hosts' plug-ins in their hosts' folders;
//   the video library;
// - the kernel drivers' .sys files in System32\drivers with their service
//   keys, on a machine that loads driver files (the served one; a program
//   that boots its own machine links its drivers);
// - firmware and FPGA images where their updaters and drivers read them;
// - the consoles' art, texts and OSC layouts in their Resources folders.
//
// A step that is already done (a link to the same file, a copy of the same
// size that is not older, a registry value that says the same) is not done
// again, so the install costs a look at each entry when nothing changed.
#pragma once

#include <string>
#include <vector>

#include "platform/wdm/DriverPackage.h"
#include "platform/win32/types.h"

namespace platform::wdm {
class Machine;
}

namespace zarn_package {

enum class Kind {
  kProgram,        // a program file (".exe")
  kModule,         // a module loaded by its place
  kComServer,      // a module whose class the setup registers
  kAsioDriver,     // a COM server listed for ASIO hosts
  kSurfacePlugIn,  // a COM server listed for the mixer console's surface host
  kDriverFile,     // a kernel driver's file and service key
  kImage,          // a firmware or FPGA image (a file, or a folder of them)
  kResources,      // a folder of art, texts and layouts
};

// The kind's word in the listing ("program", "asio driver", ...).
const char* KindName(Kind kind);

struct Entry {
  Kind kind;
  // The deliverable or image the entry installs ("ZARN Video",
  // "ZARN PCI ASIO Driver", "Sarvex firmware image").
  std::string what;
  // The Windows path of the file or folder.
  std::u16string place;
  // The built file or folder on the host.
  std::string built;
  // kComServer, kAsioDriver, kSurfacePlugIn: the class the module serves.
  GUID classId{};
  // kAsioDriver: the name hosts list and open it by (the key under
  // "SOFTWARE\ASIO" and its Description); kSurfacePlugIn: its key under
  // the console's plug-in list.
  std::u16string listName;
  // kDriverFile: what the driver's INF file installs.
  platform::wdm::DriverPackage driver;
};

// The whole package, in the order it is installed.
const std::vector<Entry>& Table();

// The entry of a deliverable by its `what`, null when the table has none.
const Entry* Find(const std::string& what);

struct Options {
  // The machine that loads the driver files: their hardware IDs are mapped
  // to their services on it. Without one the driver files are left out
  // (the program links the drivers it boots).
  platform::wdm::Machine* machine = nullptr;
};

struct Report {
  size_t installed = 0;  // entries carried out now
  size_t current = 0;    // entries found done already
  size_t skipped = 0;    // driver files on a machine that links its drivers
  // Entries whose built file is missing (the deliverable is not built) or
  // that could not be carried out, one line each.
  std::vector<std::string> problems;
};

// Installs the package on the current machine root. True when every entry
// is in place (the skipped driver files aside); otherwise `report` says
// which were not, and the others are installed all the same.
bool Install(const Options& options = {}, Report* report = nullptr);

// What a program that boots a machine of its own does before it boots:
// installs the package and says on standard error, after the program's
// name, what could not be installed (it runs on without that). False then.
bool InstallOnOwnMachine(const char* program);

// One line per entry: "<state>  <kind>  <what>  <place>", the state
// "installed" or "missing" (or "stale": a file of another size or an older
// copy, a registration naming another place), followed by a count line.
std::string Listing();

}  // namespace zarn_package
