#include "tools/package/Package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "asio/AsioDriver.h"
#include "asio/DriverInstall.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "asio/pennaplex/PennaplexASIO.h"
#include "mixer/app/PlugInRequests.h"
#include "platform/hosts/sequencer/SequencerHost.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/unicode.h"
#include "tools/package/BuiltFiles.h"
#include "tools/package/DriverFiles.h"

namespace fs = std::filesystem;

namespace zarn_package {

namespace {

// The console's plug-in list, which the mixer console's surface host reads.
constexpr char16_t kSurfaceList[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\Quorla Control Surface\\";
constexpr char16_t kAsioList[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\";

std::u16string Folder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, 0, path) != S_OK) return {};
  return path;
}

std::string Narrow(std::u16string_view text) { return platform::text::Utf16ToUtf8(text); }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as the registry keeps a class.
std::u16string ClassText(const GUID& id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return platform::text::Utf8ToUtf16(text);
}

Entry Program(const std::string& what, const std::u16string& place, const std::string& target) {
  Entry e;
  e.kind = Kind::kProgram;
  e.what = what;
  e.place = place;
  e.built = BuiltPath(target);
  return e;
}

Entry Module(Kind kind, const std::string& what, const std::u16string& place, const std::string& target,
             const GUID& id = {}, const std::u16string& listName = {}) {
  Entry e;
  e.kind = kind;
  e.what = what;
  e.place = place;
  e.built = BuiltPath(target);
  e.classId = id;
  e.listName = listName;
  return e;
}

Entry Files(Kind kind, const std::string& what, const std::u16string& place, const std::string& built) {
  Entry e;
  e.kind = kind;
  e.what = what;
  e.place = place;
  e.built = built;
  return e;
}

Entry Driver(const platform::wdm::DriverPackage& package) {
  Entry e;
  e.kind = Kind::kDriverFile;
  e.what = Narrow(package.service);
  e.place = u"C:\\Windows\\System32\\drivers\\" + package.image;
  // The driver files' folder: ZARN_DRIVER_IMAGES, else the build's.
  const char* folder = std::getenv("ZARN_DRIVER_IMAGES");
  e.built = (folder && *folder ? std::string(folder) : BuiltPath("driver-images")) + "/" + Narrow(package.image);
  e.driver = package;
  return e;
}

std::vector<Entry> MakeTable() {
  const std::u16string x86 = Folder(CSIDL_PROGRAM_FILESX86);
  const std::u16string programs = Folder(CSIDL_PROGRAM_FILES);
  const std::u16string audio = x86 + u"\\ZARN\\Audio";
  const std::u16string video = x86 + u"\\ZARN\\Video";
  // The Resources folders the programs' resource lookup finds: the mixer
  // console's, the MIDI and sync console's, the video console's, and the
  // video library's when it runs in an editing host.
  const std::u16string mixerResources = audio + u"\\Quorla FX\\Resources";
  const std::u16string midiResources = audio + u"\\Brennaford\\Resources";
  const std::u16string videoResources = video + u"\\ZARN Video\\Resources";
  const std::u16string hostResources = video + u"\\Adobe Support\\Resources";
  // The mixer console's control-surface plug-in and its configuration
  // program, which the plug-in starts from its own folder.
  const std::u16string surfaceFolder = audio + u"\\Quorla FX";

  std::vector<Entry> t;
  // The 32-bit programs, at the places their callers start them from.
  t.push_back(Program("Quorla FX", audio + u"\\Quorla FX.exe", "quorla-fx"));
  t.push_back(Program("ZARN Audio Console", audio + u"\\ZARN Audio Console.exe", "zarn-audio-console"));
  t.push_back(Program("ZARN PCI Audio Console", audio + u"\\ZARN PCI Audio Console.exe", "zarn-pci-audio-console"));
  t.push_back(Program("ZARN PCI SMPTE Console", audio + u"\\ZARN PCI SMPTE Console.exe", "zarn-pci-smpte-console"));
  t.push_back(Program("ZFWAKeys", audio + u"\\ZFWAKeys.exe", "ZFWAKeys"));
  t.push_back(Program("Brennaford", audio + u"\\Brennaford.exe", "brennaford"));
  t.push_back(Program("QuorlaMackieConfig", surfaceFolder + u"\\QuorlaMackieConfig.exe", "QuorlaMackieConfig"));
  t.push_back(Program("ZARN Video", video + u"\\ZARN Video.exe", "zarn-video"));

  // The stream drivers, listed for ASIO hosts by the names the mixer
  // console opens the families' analysis streams by.
  t.push_back(Module(Kind::kAsioDriver, "ZARN PCI ASIO Driver", zarnasio::kModulePath, "zarn_pci_asio",
                     zarnasio::kDriverClassID, zarnasio::kListName));
  t.push_back(Module(Kind::kAsioDriver, "ZARNPennaplexASIO", zarnasio::kPennaplexModulePath, "zarn_pennaplex_asio",
                     zarnasio::kPennaplexClassID, zarnasio::kPennaplexListName));
  t.push_back(Module(Kind::kAsioDriver, "ZARNPCIVideoASIO", zarnasio::kPCIVideoModulePath, "zarn_pcivideo_asio",
                     zarnasio::kPCIVideoClassID, zarnasio::kPCIVideoListName));
  // The mixer console's control-surface plug-in.
  t.push_back(Module(Kind::kSurfacePlugIn, "QuorlaMackieSupport", surfaceFolder + u"\\QuorlaMackieSupport.dll",
                     "QuorlaMackieSupport", QuorlaPlugInApi::CLSID_QuorlaControlSurfaces, u"QuorlaMackieSupport"));
  // The video library, and the editing hosts' plug-ins in the folders
  // their hosts load plug-ins from.
  t.push_back(Module(Kind::kModule, "ZARNVideo", programs + u"\\ZARN\\Video\\ZARNVideo.dll", "ZARNVideo"));
  t.push_back(Module(Kind::kModule, "ZARNPremiereLib",
                     programs + u"\\Adobe\\Common\\Plug-ins\\7.0\\MediaCore\\ZARNPremiereLib.prm", "ZARNPremiereLib"));
  t.push_back(
      Module(Kind::kModule, "OpenIO_ZARN", programs + u"\\Avid\\AVX2_Plug-ins\\OpenIO_ZARN.acf", "OpenIO_ZARN"));
  t.push_back(Module(Kind::kComServer, "RJVideoPlugIn", x86 + u"\\ZARN\\RJVideoPlugIn\\RJVideoPlugIn.dll",
                     "RJVideoPlugIn", sequencer::kVideoPlugInClass));

  // The kernel drivers, as their INF files install them.
  for (const platform::wdm::DriverPackage& package : DriverPackages()) t.push_back(Driver(package));

  // The images the updaters and drivers read: the PCI video card's
  // firmware and the FireWire video units' FPGA configurations, where the
  // video library finds them in the video console and in an editing host;
  // the first USB interface's firmware, where the mixer console finds it.
  const std::string cardImage = BuiltPath("video-lib-resources") + "/Sarvex_FullImageRun.bin";
  const std::string fpga = BuiltPath("fpga-images");
  for (const std::u16string& resources : {videoResources, hostResources}) {
    t.push_back(Files(Kind::kImage, "Sarvex firmware image", resources + u"\\Sarvex_FullImageRun.bin", cardImage));
    t.push_back(Files(Kind::kImage, "Quiven3 FPGA configurations", resources + u"\\Quiven3", fpga + "/Quiven3"));
    t.push_back(Files(Kind::kImage, "Quiven4 FPGA configurations", resources + u"\\Quiven4", fpga + "/Quiven4"));
  }
  t.push_back(Files(Kind::kImage, "Pennaplex firmware image", mixerResources + u"\\PennaplexFirmware.bin",
                    BuiltPath("usb-firmware") + "/PennaplexFirmware.bin"));

  // The consoles' art, string tables and (the mixer console's) OSC layouts.
  t.push_back(Files(Kind::kResources, "Quorla FX resources", mixerResources, BuiltPath("console-resources")));
  t.push_back(Files(Kind::kResources, "Brennaford skin", midiResources, BuiltPath("midi-console-resources")));
  t.push_back(Files(Kind::kResources, "ZARN Video skin", videoResources, BuiltPath("video-console-resources")));
  return t;
}

// The host path of a Windows path whose folders are made first.
std::string MadeHostPath(std::u16string_view windowsPath, std::string* error) {
  const size_t cut = windowsPath.find_last_of(u'\\');
  const std::string folder = cut == std::u16string_view::npos ? std::string() : platform::HostPath(windowsPath.substr(0, cut));
  if (folder.empty()) {
    *error = "the machine has no folder for " + Narrow(windowsPath);
    return {};
  }
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) {
    *error = "cannot make " + folder + ": " + made.message();
    return {};
  }
  return platform::HostPath(windowsPath);
}

// A temporary name beside a place, this process's own, so that two
// programs installing on one machine root at once do not meet.
std::string TemporaryFor(const std::string& place) { return place + ".installing." + std::to_string(::getpid()); }

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A copy of the same size that is not older than the built file, or a
// link to it, is current.
bool CopyIsCurrent(const std::string& place, const std::string& built) {
  std::error_code e;
  if (fs::equivalent(place, built, e)) return true;
  struct stat a {}, b {};
  if (::stat(place.c_str(), &a) != 0 || ::stat(built.c_str(), &b) != 0 || !S_ISREG(a.st_mode)) return false;
  return a.st_size == b.st_size && a.st_mtim.tv_sec >= b.st_mtim.tv_sec;
}

// A program file or module: a link to the built file, so that a program
// started from its place is the built program and a module loaded from its
// place the built module (which finds what the build put beside it).
bool InstallLink(const Entry& e, bool* changed, std::string* error) {
  const std::string place = MadeHostPath(e.place, error);
  if (place.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(place, e.built, ec)) return true;
  const std::string temporary = TemporaryFor(place);
  fs::remove(temporary, ec);
  fs::create_symlink(e.built, temporary, ec);
  if (!ec) fs::rename(temporary, place, ec);
  if (ec) {
    *error = "cannot install " + Narrow(e.place) + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  *changed = true;
  return true;
}

// One file copied by way of a temporary name, when it is not current.
bool InstallCopy(const std::string& built, const std::string& place, bool* changed, std::string* error) {
  if (CopyIsCurrent(place, built)) return true;
  std::error_code ec;
  fs::create_directories(fs::path(place).parent_path(), ec);
  const std::string temporary = TemporaryFor(place);
  fs::copy_file(built, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, place, ec);
  if (ec) {
    *error = "cannot install " + place + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  *changed = true;
  return true;
}

// The files of a built folder (none starting with "."), relative to it.
std::vector<fs::path> FolderFiles(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().filename().string().front() == '.') continue;
    files.push_back(fs::relative(it->path(), folder, ec));
  }
  return files;
}

bool InstallFiles(const Entry& e, bool* changed, std::string* error) {
  if (IsFile(e.built)) {
    const std::string place = MadeHostPath(e.place, error);
    return !place.empty() && InstallCopy(e.built, place, changed, error);
  }
  const std::string folder = MadeHostPath(e.place, error);
  if (folder.empty()) return false;
  const fs::path root(folder);
  for (const fs::path& file : FolderFiles(e.built))
    if (!InstallCopy((fs::path(e.built) / file).string(), (root / file).string(), changed, error)) return false;
  return true;
}

std::u16string TextValue(const std::u16string& key, std::u16string_view name) {
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(key, name, &value) != ERROR_SUCCESS ||
      (value.type != REG_SZ && value.type != REG_EXPAND_SZ))
    return {};
  return platform::RegistryDataToString(value.data);
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A text value written when the registry does not say it already.
bool SetText(const std::u16string& key, std::u16string_view name, const std::u16string& text, bool* changed,
             std::string* error) {
  if (platform::RegistryOpenKey(key) == ERROR_SUCCESS && TextValue(key, name) == text) return true;
  const auto data = platform::RegistryStringData(text);
  if (platform::RegistryCreateKey(key) != ERROR_SUCCESS ||
      platform::RegistrySetValue(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size())) != ERROR_SUCCESS) {
    *error = "the registry refused " + Narrow(key) + "\\" + Narrow(name);
    return false;
  }
  *changed = true;
  return true;
}

std::u16string ClassKey(const Entry& e) { return u"HKEY_CLASSES_ROOT\\CLSID\\" + ClassText(e.classId) + u"\\InprocServer32"; }
std::u16string ListKey(const Entry& e) {
  return (e.kind == Kind::kAsioDriver ? kAsioList : kSurfaceList) + e.listName;
}

// The registry of a COM server, an ASIO driver or the surface plug-in.
bool Register(const Entry& e, bool* changed, std::string* error) {
  if (!SetText(ClassKey(e), u"", e.place, changed, error) ||
      !SetText(ClassKey(e), u"ThreadingModel", u"Both", changed, error))
    return false;
  if (e.kind == Kind::kAsioDriver)
    return SetText(ListKey(e), u"CLSID", ClassText(e.classId), changed, error) &&
           SetText(ListKey(e), u"Description", e.listName, changed, error);
  if (e.kind == Kind::kSurfacePlugIn) return SetText(ListKey(e), u"clsid", ClassText(e.classId), changed, error);
  return true;
}

bool Registered(const Entry& e) {
  if (!SameText(TextValue(ClassKey(e), u""), e.place)) return false;
  if (e.kind == Kind::kAsioDriver)
    return SameText(TextValue(ListKey(e), u"CLSID"), ClassText(e.classId)) &&
           TextValue(ListKey(e), u"Description") == e.listName;
  if (e.kind == Kind::kSurfacePlugIn) return SameText(TextValue(ListKey(e), u"clsid"), ClassText(e.classId));
  return true;
}

bool HasBuiltFile(const Entry& e) {
  struct stat st {};
  return !e.built.empty() && ::stat(e.built.c_str(), &st) == 0;
}

// Whether the entry's files are at their places and current.
bool FilesInPlace(const Entry& e) {
  const std::string place = platform::HostPath(e.place);
  if (place.empty()) return false;
  switch (e.kind) {
    case Kind::kImage:
    case Kind::kResources: {
      if (IsFile(e.built)) return CopyIsCurrent(place, e.built);
      const std::vector<fs::path> files = FolderFiles(e.built);
      for (const fs::path& file : files)
        if (!CopyIsCurrent((fs::path(place) / file).string(), (fs::path(e.built) / file).string())) return false;
      return !files.empty();
    }
    case Kind::kDriverFile: {
      const std::u16string key =
          u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\" + e.driver.service;
      return IsFile(place) &&
             SameText(TextValue(key, u"ImagePath"), u"\\SystemRoot\\System32\\drivers\\" + e.driver.image);
    }
    default: return CopyIsCurrent(place, e.built);
  }
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kProgram: return "program";
    case Kind::kModule: return "module";
    case Kind::kComServer: return "com server";
    case Kind::kAsioDriver: return "asio driver";
    case Kind::kSurfacePlugIn: return "surface plug-in";
    case Kind::kDriverFile: return "driver";
    case Kind::kImage: return "image";
    case Kind::kResources: return "resources";
  }
  return "?";
}

const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = MakeTable();
  return table;
}

const Entry* Find(const std::string& what) {
  for (const Entry& e : Table())
    if (e.what == what) return &e;
  return nullptr;
}

bool Install(const Options& options, Report* report) {
  Report own;
  Report& r = report ? *report : own;
  r = Report{};
  for (const Entry& e : Table()) {
    if (e.kind == Kind::kDriverFile && !options.machine) {
      ++r.skipped;
      continue;
    }
    if (!HasBuiltFile(e)) {
      r.problems.push_back(e.what + ": not built (" + e.built + ")");
      continue;
    }
    bool changed = false;
    std::string error;
    bool ok = false;
    switch (e.kind) {
      case Kind::kProgram:
      case Kind::kModule: ok = InstallLink(e, &changed, &error); break;
      case Kind::kComServer:
      case Kind::kAsioDriver:
      case Kind::kSurfacePlugIn: ok = InstallLink(e, &changed, &error) && Register(e, &changed, &error); break;
      case Kind::kDriverFile: {
        // The file, its service key and its hardware IDs on the machine.
        const fs::path built(e.built);
        ok = platform::wdm::InstallDriverFile(*options.machine, e.driver, built.parent_path().string(), &error);
        changed = true;
        break;
      }
      case Kind::kImage:
      case Kind::kResources: ok = InstallFiles(e, &changed, &error); break;
    }
    if (!ok)
      r.problems.push_back(e.what + ": " + error);
    else if (changed)
      ++r.installed;
    else
      ++r.current;
  }
  return r.problems.empty();
}

bool InstallOnOwnMachine(const char* program) {
  Report report;
  if (Install({}, &report)) return true;
  for (const std::string& problem : report.problems) std::fprintf(stderr, "%s: the package: %s\n", program, problem.c_str());
  return false;
}

std::string Listing() {
  std::string text;
  size_t installed = 0;
  for (const Entry& e : Table()) {
    const bool registered =
        e.kind != Kind::kComServer && e.kind != Kind::kAsioDriver && e.kind != Kind::kSurfacePlugIn
            ? true
            : Registered(e);
    const std::string place = platform::HostPath(e.place);
    struct stat st {};
    const bool present = !place.empty() && ::stat(place.c_str(), &st) == 0;
    const char* state = !present ? "missing" : FilesInPlace(e) && registered ? "installed" : "stale";
    if (state[0] == 'i') ++installed;
    text += std::string(state) + "  " + KindName(e.kind) + "  " + e.what + "  " + Narrow(e.place);
    if (e.kind == Kind::kAsioDriver) text += "  (\"" + Narrow(e.listName) + "\")";
    text += "\n";
  }
  char line[64];
  std::snprintf(line, sizeof line, "package: %zu of %zu installed\n", installed, Table().size());
  return text + line;
}

}  // namespace zarn_package
