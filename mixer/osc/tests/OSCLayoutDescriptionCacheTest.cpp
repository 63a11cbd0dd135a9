#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/items/Item.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/tests/OSCLayoutTestSupport.h"
#include "platform/win32/files.h"

namespace {

using layouttest::B;
using layouttest::U;
using Orvanta::FileSpecification;

std::string Layout(const char* title) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list><XSET name=\"") + title +
         "\" type=\"OSCLayoutv1p0\"><XSET name=\"/1\" type=\"PAGE\"/></XSET></resource_list>\n";
}

class LayoutCache : public ::testing::Test {
 protected:
  LayoutCache()
      : fApplication(UString(u"C:\\Program\\Layouts")),
        fUser(UString(u"C:\\Users\\J\u00f6rg\\OSC Layout Descriptions")),
        fCache(fApplication, fUser) {
    MakeFolder(fApplication);
    MakeFolder(fUser);
  }
  static void MakeFolder(const FileSpecification& folder) {
    std::filesystem::create_directories(platform::HostPathUtf8(folder.GetNarrowPath()));
  }
  static FileSpecification Write(const FileSpecification& folder, const char* name, const std::string& bytes) {
    FileSpecification file(folder, U(name));
    std::ofstream(platform::HostPathUtf8(file.GetNarrowPath()), std::ios::binary) << bytes;
    return file;
  }
  static void Remove(const FileSpecification& file) {
    std::filesystem::remove(platform::HostPathUtf8(file.GetNarrowPath()));
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (const auto& entry : fCache.GetLayouts()) out.push_back(B(entry.file.GetName()) + "=" + B(entry.title));
    return out;
  }

  platform::testing::ScopedMachineRoot fRoot;
  FileSpecification fApplication;
  FileSpecification fUser;
  OSCLayoutDescriptionCache fCache;
};

TEST_F(LayoutCache, ListsLayoutFilesByNameAndSkipsOthers) {
  Write(fApplication, "c.layout_description", Layout("C"));
  Write(fApplication, "a.layout_description.bak", Layout("A backup"));
  Write(fApplication, "b.layout_description", Layout("B"));
  Write(fApplication, "notes.txt", Layout("not a layout name"));
  Write(fApplication, "layout_description", Layout("no full stop"));
  Write(fApplication, "broken.layout_description", "<resource_list><XSET name=\"x\"");
  Write(fApplication, "empty.layout_description", "");
  MakeFolder(FileSpecification(fApplication, U("sub.layout_description")));
  Write(FileSpecification(fApplication, U("sub.layout_description")), "d.layout_description", Layout("D"));
  fCache.Rescan();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.layout_description.bak=A backup", "b.layout_description=B",
                                                "c.layout_description=C"}));
}

TEST_F(LayoutCache, TheSameNameInBothFoldersIsListedTwiceAndFoundSeparately) {
  const FileSpecification app = Write(fApplication, "pad.layout_description", Layout("Program pad"));
  const FileSpecification user = Write(fUser, "pad.layout_description", Layout("User pad"));
  fCache.Rescan();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"pad.layout_description=Program pad",
                                                "pad.layout_description=User pad"}));
  std::shared_ptr<Orvanta::Item> layout;
  // The user folder's path holds a character beyond 7-bit text; its files
  // are read like any other.
  ASSERT_TRUE(fCache.FindLayout(user, layout));
  EXPECT_EQ(B(layout->GetName()), "User pad");
  ASSERT_TRUE(fCache.FindLayout(app, layout));
  EXPECT_EQ(B(layout->GetName()), "Program pad");
}

TEST_F(LayoutCache, KeysNameTheFolderAndTheFile) {
  const FileSpecification app = Write(fApplication, "one.layout_description", Layout("One"));
  const FileSpecification user = Write(fUser, "two.layout_description", Layout("Two"));
  fCache.Rescan();
  UString key;
  ASSERT_TRUE(fCache.MakeLayoutKey(app, key));
  EXPECT_EQ(B(key), "[Application]/one.layout_description");
  ASSERT_TRUE(fCache.MakeLayoutKey(user, key));
  EXPECT_EQ(B(key), "[User]/two.layout_description");
  EXPECT_FALSE(fCache.MakeLayoutKey(FileSpecification(UString(u"C:\\Elsewhere\\one.layout_description")), key));
  EXPECT_FALSE(fCache.MakeLayoutKey(FileSpecification(), key));

  std::shared_ptr<Orvanta::Item> layout;
  FileSpecification file;
  ASSERT_TRUE(fCache.ResolveLayoutKey(U("[User]/two.layout_description"), layout, file));
  EXPECT_EQ(B(layout->GetName()), "Two");
  EXPECT_EQ(file, user);
  EXPECT_FALSE(fCache.ResolveLayoutKey(U("[User]/"), layout, file));
  EXPECT_FALSE(fCache.ResolveLayoutKey(U("two.layout_description"), layout, file));
  EXPECT_FALSE(fCache.ResolveLayoutKey(U("[Application]/missing.layout_description"), layout, file));
  // A file deleted after the scan no longer resolves; the documents handed
  // out before stay alive.
  Remove(user);
  std::shared_ptr<Orvanta::Item> kept = layout;
  EXPECT_FALSE(fCache.ResolveLayoutKey(U("[User]/two.layout_description"), layout, file));
  fCache.Rescan();
  EXPECT_EQ(B(kept->GetName()), "Two");
  EXPECT_FALSE(fCache.FindLayout(user, layout));
}

TEST_F(LayoutCache, MissingFoldersGiveEmptyTables) {
  OSCLayoutDescriptionCache cache(FileSpecification(UString(u"C:\\Nowhere")), FileSpecification());
  cache.Rescan();
  EXPECT_TRUE(cache.GetLayouts().empty());
}

}  // namespace
