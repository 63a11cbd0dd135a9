// What a text field's owner hears from it and decides for it.
#pragma once

class UString;

namespace Orvanta {

class OSTextEdit;

class OSTextEditViewClient {
 public:
  virtual ~OSTextEditViewClient() = default;
  // Asked before every key is processed and before pasted text is inserted
  // (then with modifiers 0 and key code 0); false rejects it.
  virtual bool AcceptInput(OSTextEdit* field, const UString& text, int modifiers, char keyCode) = 0;
  // Editing began (true) or ended (false).
  virtual void EditingChanged(OSTextEdit* field, bool editing);
};

}  // namespace Orvanta
