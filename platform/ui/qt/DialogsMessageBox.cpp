// Message boxes on the screen as Qt message boxes, and the ANSI entry.
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <string>
#include <vector>

#include "platform/ui/messagebox.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/window_system.h"
#include "platform/win32/codepages.h"

namespace platform::ui::qt {

namespace {

int ScreenMessageBox(HWND, const char16_t* text, const char16_t* caption, UINT type) {
  QMessageBox box;
  box.setText(QString::fromUtf16(text));
  box.setWindowTitle(QString::fromUtf16(caption));
  switch (type & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    const char* label;
    QMessageBox::ButtonRole role;
    int id;
  };
  std::vector<Choice> choices;
  switch (type & 0xF) {
    case MB_OKCANCEL: choices = {{"OK", QMessageBox::AcceptRole, IDOK}, {"Cancel", QMessageBox::RejectRole, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      choices = {{"&Abort", QMessageBox::RejectRole, IDABORT}, {"&Retry", QMessageBox::AcceptRole, IDRETRY},
                 {"&Ignore", QMessageBox::AcceptRole, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{"&Yes", QMessageBox::YesRole, IDYES}, {"&No", QMessageBox::NoRole, IDNO},
                 {"Cancel", QMessageBox::RejectRole, IDCANCEL}};
      break;
    case MB_YESNO: choices = {{"&Yes", QMessageBox::YesRole, IDYES}, {"&No", QMessageBox::NoRole, IDNO}}; break;
    case MB_RETRYCANCEL:
      choices = {{"&Retry", QMessageBox::AcceptRole, IDRETRY}, {"Cancel", QMessageBox::RejectRole, IDCANCEL}};
      break;
    default: choices = {{"OK", QMessageBox::AcceptRole, IDOK}}; break;
  }
  std::vector<QPushButton*> buttons;
  for (const Choice& choice : choices) buttons.push_back(box.addButton(QString::fromUtf8(choice.label), choice.role));
  size_t preferred = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  if (preferred < buttons.size()) box.setDefaultButton(buttons[preferred]);
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return choices[i].id;
  // Closed without a button: the box's cancel, or No for a Yes/No box,
  // which offers nothing else to decline with.
  if (choices.size() == 1) return IDOK;
  return (type & 0xF) == MB_YESNO ? IDNO : (type & 0xF) == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
}

}  // namespace

bool UseScreenMessageBoxes() {
  if (IsHeadless()) return false;
  SetMessageBoxHandler(&ScreenMessageBox);
  return true;
}

}  // namespace platform::ui::qt

namespace {

std::u16string Widen(LPCSTR text) {
  std::u16string wide;
  if (!text || !*text) return wide;
  int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return wide;
  wide.resize(units);
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(units - 1);  // the terminating zero
  return wide;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string wideText = Widen(text);
  std::u16string wideCaption = Widen(caption);
  return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}
