// The preferences file: its header and body bytes, what a read accepts and
// refuses, the window placement it stores, and the byte stream beneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoles/smpte-console/ConsolePrefs.h"
#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/WinStream.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/files.h"

namespace smpte_console {
namespace {

std::vector<uint8_t> Bytes(const std::u16string& path) {
  std::vector<uint8_t> out;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  uint8_t buffer[512];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) out.insert(out.end(), buffer, buffer + read);
  CloseHandle(file);
  return out;
}

void Put(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void Long(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A file of the console's layout with the given name field and values.
std::vector<uint8_t> File(const std::string& name, int32_t h1, int32_t h2, int32_t top, int32_t left) {
  std::vector<uint8_t> out(name.begin(), name.end());
  out.push_back(0);
  for (int32_t v : {h1, h2, top, left, 488, 268}) Long(out, v);
  return out;
}

// Records where the console would put its window.
struct Placement : ConsoleClient {
  void MoveWindowTo(Point point) override { moves.push_back(point); }
  void GetWindowBounds(Point* origin, Size* size) override {
    *origin = MakePoint(left, top);
    *size = MakeSize(488, 268);
  }
  HMENU GetMenu() override { return nullptr; }
  std::vector<Point> moves;
  int top = 0;
  int left = 0;
};

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { TearDown(); }
  void TearDown() override {
    DeleteFileW(ConsolePrefs(nullptr).Path().c_str());
    DeleteFileW(ConsolePrefs(nullptr).BackupPath().c_str());
  }
};

TEST_F(PrefsTest, TheFileLiesInTheRoamingFolderOrBelowVersionSixInTheWindowsDirectory) {
  EXPECT_TRUE(Prefs::IsVistaOrLater());
  EXPECT_EQ(ConsolePrefs(nullptr).Path(), u"C:\\Users\\User\\AppData\\Roaming\\ZARN KQR SMPTE Prefs.prefs");
  platform::mfc::SetSystemVersion(5, 1);
  EXPECT_FALSE(Prefs::IsVistaOrLater());
  ConsolePrefs old(nullptr);
  EXPECT_EQ(old.Path(), u"C:\\Windows\\ZARN KQR SMPTE Prefs.prefs");
  Placement placement;
  ConsolePrefs written(&placement);
  EXPECT_TRUE(written.Write());
  EXPECT_EQ(Bytes(u"C:\\Windows\\ZARN KQR SMPTE Prefs.prefs").size(), 51u);
  DeleteFileW(old.Path().c_str());
  platform::mfc::SetSystemVersion(10, 0);
}

TEST_F(PrefsTest, TheFirstStartCreatesAnEmptyFileAndTheCloseWritesFiftyOneBytes) {
  MainDeviceWindow window(u"Prefs");
  ConsolePrefs prefs(&window);
  EXPECT_FALSE(prefs.Read());
  // Created, empty, and the window stays at 0,0; nothing to keep aside.
  EXPECT_EQ(GetFileAttributesW(prefs.Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(Bytes(prefs.Path()).empty());
  EXPECT_EQ(GetFileAttributesW(prefs.BackupPath().c_str()), INVALID_FILE_ATTRIBUTES);
  RECT r{};
  GetWindowRect(window.GetWindow(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  window.MoveWindowTo(MakePoint(130, 70));  // the user moved it
  ASSERT_TRUE(prefs.Write());
  EXPECT_EQ(Bytes(prefs.Path()), File("ZARN KQR SMPTE Prefs.prefs", 0, 1, 70, 130));
  // The next start puts it back there.
  window.MoveWindowTo(MakePoint(0, 0));
  EXPECT_TRUE(prefs.Read());
  GetWindowRect(window.GetWindow(), &r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 70);
}

TEST_F(PrefsTest, ReadsAcceptTheExactNameWithAnyHeaderValues) {
  const std::u16string path = ConsolePrefs(nullptr).Path();
  const std::vector<uint8_t> whole = File("ZARN KQR SMPTE Prefs.prefs", 0, 1, 40, 30);
  struct Case {
    std::vector<uint8_t> file;
    bool accepted;
  } cases[] = {
      {File("ZARN KQR SMPTE Prefs.prefs", 0, 1, 40, 30), true},
      {File("ZARN KQR SMPTE Prefs.prefs", 7, -3, 40, 30), true},  // other header values
      {File("zarn kqr smpte prefs.prefs", 0, 1, 40, 30), false},  // the name in another case
      {File("ZARN KQR SMPTE Prefs.pref", 0, 1, 40, 30), false},
      {File("ZARN KQR SMPTE Prefs.prefsX", 0, 1, 40, 30), false},
      {std::vector<uint8_t>{'Z', 'A', 'R', 'N'}, false},  // no terminator
      {std::vector<uint8_t>(whole.begin(), whole.begin() + 40), false},  // cut inside the body
  };
  for (const Case& c : cases) {
    DeleteFileW(ConsolePrefs(nullptr).BackupPath().c_str());
    Put(path, c.file);
    Placement placement;
    ConsolePrefs prefs(&placement);
    EXPECT_EQ(prefs.Read(), c.accepted) << std::string(c.file.begin(), c.file.begin() + 4);
    if (c.accepted) {
      ASSERT_EQ(placement.moves.size(), 1u);
      EXPECT_EQ(placement.moves[0], MakePoint(30, 40));
      EXPECT_EQ(GetFileAttributesW(prefs.BackupPath().c_str()), INVALID_FILE_ATTRIBUTES);
    } else {
      EXPECT_TRUE(placement.moves.empty());
      // The close writes the defaults over the file: the user's bytes are
      // kept aside first, whole.
      EXPECT_EQ(Bytes(prefs.BackupPath()), c.file);
      ASSERT_TRUE(prefs.Write());
      EXPECT_EQ(Bytes(prefs.BackupPath()), c.file);
    }
  }
}

TEST_F(PrefsTest, AStoredNegativeCornerPutsTheWindowAtTheOrigin) {
  MainDeviceWindow window(u"Prefs");
  ConsolePrefs prefs(&window);
  for (auto [top, left] : {std::pair{-20, 300}, std::pair{200, -1}, std::pair{65536 + 12, 5}}) {
    window.MoveWindowTo(MakePoint(50, 50));
    Put(prefs.Path(), File("ZARN KQR SMPTE Prefs.prefs", 0, 1, top, left));
    ASSERT_TRUE(prefs.Read());
    RECT r{};
    GetWindowRect(window.GetWindow(), &r);
    // Values are 16-bit: 65536 + 12 is 12.
    EXPECT_EQ(r.top, top > 65535 ? 12 : 0) << top << "," << left;
    EXPECT_EQ(r.left, top > 65535 ? 5 : 0);
  }
}

TEST_F(PrefsTest, ALongerOldFileKeepsItsTailAndAFailedWriteKeepsTheOldFile) {
  const std::u16string path = ConsolePrefs(nullptr).Path();
  std::vector<uint8_t> old = File("ZARN KQR SMPTE Prefs.prefs", 0, 1, 1, 2);
  for (uint8_t b : {0xDE, 0xAD, 0xBE, 0xEF}) old.push_back(b);
  Put(path, old);
  Placement placement;
  placement.top = 9;
  placement.left = 8;
  ConsolePrefs prefs(&placement);
  ASSERT_TRUE(prefs.Write());
  std::vector<uint8_t> want = File("ZARN KQR SMPTE Prefs.prefs", 0, 1, 9, 8);
  for (uint8_t b : {0xDE, 0xAD, 0xBE, 0xEF}) want.push_back(b);
  EXPECT_EQ(Bytes(path), want);
  // The new file cannot be made beside it: the old one stays whole.
  ASSERT_TRUE(CreateDirectoryW((path + u".new").c_str(), nullptr));
  placement.top = 100;
  EXPECT_FALSE(prefs.Write());
  EXPECT_EQ(Bytes(path), want);
  RemoveDirectoryW((path + u".new").c_str());
}

TEST_F(PrefsTest, TheStreamReadsUntilItsTerminatorOrAnswersZero) {
  const std::u16string path = u"C:\\Users\\User\\AppData\\Roaming\\stream.bin";
  Put(path, {'a', 'b', 'c'});
  WinStream stream(path, OPEN_ALWAYS);
  ASSERT_EQ(stream.Open(3), 3);
  EXPECT_EQ(stream.Open(1), 3);  // already open: the mode it has
  char buffer[8] = {};
  EXPECT_EQ(stream.ReadUntil(buffer, 0), 0u);  // no terminator
  stream.Seek(0);
  EXPECT_EQ(stream.ReadUntil(buffer, 'b'), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ab");
  stream.Seek(0);
  EXPECT_EQ(stream.ReadUntil(buffer, 0, 2), 2u);  // the maximum
  stream.Seek(3);
  stream.WriteLong(-2);
  stream.WriteByte(7);
  stream.WriteString("hi");
  EXPECT_EQ(stream.Length(), 11u);
  stream.Seek(3);
  EXPECT_EQ(stream.ReadLong(), -2);
  EXPECT_EQ(stream.ReadByte(), 7);
  EXPECT_EQ(stream.ReadString(buffer), 3u);
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_THROW(stream.ReadByte(), StreamError);
  stream.SetLength(4);
  EXPECT_EQ(stream.Length(), 4u);
  stream.Close();
  EXPECT_EQ(stream.IsOpen(), 0);
  EXPECT_EQ(Bytes(path), (std::vector<uint8_t>{'a', 'b', 'c', 0xFE}));
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace smpte_console
