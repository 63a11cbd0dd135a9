// The paths of a clip's files from the chosen video path, P2 and plain.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/files.h"
#include "plugins/clipwriters/mxf/P2ClipPaths.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

struct PathCase {
  const char16_t* chosen;
  bool p2;
  const char16_t* root;
  const char16_t* video;
  int channel;
  const char16_t* audio;
  const char16_t* xml;
  const char16_t* xmp;
};

const PathCase kCases[] = {
    {u"E:\\CONTENTS\\VIDEO\\0007QX.MXF", true, u"E:\\CONTENTS\\", u"E:\\CONTENTS\\VIDEO\\0007QX.MXF", 1,
     u"E:\\CONTENTS\\AUDIO\\0007QX01.MXF", u"E:\\CONTENTS\\CLIP\\0007QX.XML", u"E:\\CONTENTS\\CLIP\\0007QX.XMP"},
    // Separators and case do not matter; what is added is upper case and
    // joined with backslashes.
    {u"E:/contents/video/abc.mxf", true, u"E:/contents/", u"E:/contents/VIDEO\\abc.MXF", 0,
     u"E:/contents/AUDIO\\abc00.MXF", u"E:/contents/CLIP\\abc.XML", u"E:/contents/CLIP\\abc.XMP"},
    {u"VIDEO\\abc.MXF", true, u"", u"VIDEO\\abc.MXF", 7, u"AUDIO\\abc07.MXF", u"CLIP\\abc.XML", u"CLIP\\abc.XMP"},
    {u"MYVIDEO\\abc.MXF", false, u"MYVIDEO\\abc", u"MYVIDEO\\abc.MXF", 0, u"MYVIDEO\\abc00.MXF",
     u"MYVIDEO\\abc.XML", u"MYVIDEO\\abc.XMP"},
    {u"D:\\caps\\take1.MXF", false, u"D:\\caps\\take1", u"D:\\caps\\take1.MXF", 0, u"D:\\caps\\take100.MXF",
     u"D:\\caps\\take1.XML", u"D:\\caps\\take1.XMP"},
    {u"D:\\caps\\take1", false, u"D:\\caps\\take1", u"D:\\caps\\take1.MXF", 12, u"D:\\caps\\take112.MXF",
     u"D:\\caps\\take1.XML", u"D:\\caps\\take1.XMP"},
    // A file named like the folder is no P2 path.
    {u"D:\\VIDEO.MXF", false, u"D:\\VIDEO", u"D:\\VIDEO.MXF", 0, u"D:\\VIDEO00.MXF", u"D:\\VIDEO.XML",
     u"D:\\VIDEO.XMP"},
    {u"abc.mxf", false, u"abc", u"abc.MXF", 0, u"abc00.MXF", u"abc.XML", u"abc.XMP"},
};

std::u16string S(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

TEST(P2ClipPaths, EveryFileOfTheClipFromTheChosenPath) {
  for (const PathCase& c : kCases) {
    std::u16string chosen = c.chosen;
    SCOPED_TRACE(std::string(chosen.begin(), chosen.end()));
    P2ClipPaths paths(c.chosen);
    EXPECT_EQ(paths.IsP2(), c.p2);
    EXPECT_EQ(S(paths.Root()), c.root);
    EXPECT_EQ(S(paths.VideoPath()), c.video);
    EXPECT_EQ(S(paths.AudioPath(c.channel)), c.audio);
    EXPECT_EQ(S(paths.ClipXMLPath()), c.xml);
    EXPECT_EQ(S(paths.XMPPath()), c.xmp);
  }
}

TEST(P2ClipPaths, TheClipNameAndTheIconPath) {
  P2ClipPaths p2(u"E:\\CONTENTS\\VIDEO\\0007QX.MXF");
  EXPECT_EQ(S(p2.ClipName()), u"0007QX");
  EXPECT_EQ(S(p2.IconPath()), u"E:\\CONTENTS\\ICON\\0007QX.BMP");
  P2ClipPaths plain(u"D:\\caps\\take1.MXF");
  EXPECT_EQ(plain.ClipName(), nullptr);
  EXPECT_EQ(S(plain.IconPath()), u"D:\\caps\\take1.BMP");
}

TEST(P2ClipPaths, MakeFoldersCreatesTheFourFoldersAndPassesOverExistingOnes) {
  // Folders of drive C of its own: a run finds none of an earlier run's.
  platform::testing::ScopedMachineRoot root;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cards", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cards\\CONTENTS", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cards\\CONTENTS\\VIDEO", nullptr));
  P2ClipPaths paths(u"C:\\cards\\CONTENTS\\VIDEO\\0001AB.MXF");
  paths.MakeFolders();
  paths.MakeFolders();
  for (const char16_t* folder : {u"C:\\cards\\CONTENTS\\AUDIO", u"C:\\cards\\CONTENTS\\VIDEO",
                                 u"C:\\cards\\CONTENTS\\CLIP", u"C:\\cards\\CONTENTS\\ICON"})
    EXPECT_EQ(GetFileAttributesW(folder), DWORD(FILE_ATTRIBUTE_DIRECTORY));

  // Plain mode makes nothing; a missing root is passed over.
  P2ClipPaths plain(u"C:\\cards\\take1.MXF");
  plain.MakeFolders();
  P2ClipPaths missing(u"C:\\nowhere\\VIDEO\\x.MXF");
  missing.MakeFolders();
  EXPECT_EQ(GetFileAttributesW(u"C:\\nowhere"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\cards\\AUDIO"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
