// The console's error box and message channel.
#include <gtest/gtest.h>

#include "framework/app/Application.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "platform/ui/testing/ScriptedDialogs.h"

namespace {

class ErrorApp : public Orvanta::Application {
 public:
  ErrorApp() : Application(Start()) {}
  static StartRecord Start() {
    StartRecord start;
    return start;
  }
};

TEST(BrennafordErrorTest, EachCodeShowsItsTextUnderTheConsoleTitle) {
  ErrorApp app;
  platform::ui::testing::ScriptedMessageBoxes boxes;
  struct Case {
    int32_t code;
    const char16_t* text;
  } cases[] = {
      {14, u"An error was detected while performing the last operation"},
      {-1, u"An error was detected while performing the last operation"},
      {6, u"The Device could not be opened."},
      {11, u"A communications error occurred"},
      {8, u"The file version is incompatible with this version ofBrennaford."},
  };
  for (const Case& c : cases) BrennafordError{"test", 1, c.code}.Show();
  BrennafordError{"test", 2, 0}.Show();  // shows nothing
  ASSERT_EQ(boxes.Boxes().size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(boxes.Boxes()[k].text, cases[k].text) << cases[k].code;
    EXPECT_EQ(boxes.Boxes()[k].caption, u"Brennaford Error");
    EXPECT_EQ(boxes.Boxes()[k].style & 0xFFFFu, 48u);  // the warning icon, OK only
    EXPECT_EQ(boxes.Boxes()[k].owner, nullptr);
  }
}

TEST(BrennafordErrorTest, BytesAboveAsciiWidenToTheSameCodePoint) {
  ErrorApp app;
  platform::ui::testing::ScriptedMessageBoxes boxes;
  ShowErrorBox("Fehler \xE4");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"Fehler \u00E4");
}

class Owner : public Orvanta::SimpleMessageListener {
 public:
  void MessageReceived(const void* sender, uint32_t message) override {
    fSender = sender;
    fMessage = message;
    ++fCount;
  }
  const void* fSender = nullptr;
  uint32_t fMessage = 0;
  int fCount = 0;
};

TEST(BrennafordErrorTest, TheMessageChannelTellsSenderAndWord) {
  Orvanta::SimpleMessageProvider button;
  Owner owner;
  EZDependent bystander;
  button.AddDependent(&bystander);
  button.AddDependent(&owner);
  button.Send(&button, 0x1234);
  EXPECT_EQ(owner.fCount, 1);
  EXPECT_EQ(owner.fSender, &button);
  EXPECT_EQ(owner.fMessage, 0x1234u);
}

}  // namespace
