// The small dark number box of the console and the analysis tools. It shows
// a float as text and changes it by dragging, by the scroll wheel and by a
// double click (back to the default), asking its client before any change
// takes effect. The text, the drag, the wheel step, the typed characters and
// the parsing are rule objects (NumericFieldRules.h): owned ones, or
// borrowed ones that take precedence.
//
// NumericTextEditField adds typing in place: a quick click (under 0.25 s,
// without movement) starts editing with all text selected; Return or
// losing the focus commits; an empty text restores the default.
// UI thread only.
#pragma once

#include <memory>

#include "framework/text/OSTextEditViewClient.h"
#include "framework/ui/View.h"
#include "mixer/controls/fields/NumericFieldRules.h"

namespace Orvanta {
class OSTextEdit;
}

class NumericField;

class NumericFieldClient {
 public:
  virtual ~NumericFieldClient() = default;
  // Asked for every change by the user; only an accepted value is stored.
  virtual bool ValueWillChange(NumericField* field, float value, int modifiers) = 0;
};

class NumericField : public Orvanta::View {
 public:
  NumericField();
  ~NumericField() override;

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void ScrollWheel(const Orvanta::Point& local, int modifiers, int deltaX, int deltaY) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& delta, int modifiers) override;
  void MouseUp(int modifiers) override;

  virtual void SetValue(float value);
  virtual void SetTextRect(float x, float y, float width, float height);
  virtual void SetFont(int fontIndex, int size);
  virtual void SetAlignment(int alignment);
  virtual void SetBackgroundColour(float r, float g, float b, float a);
  virtual void SetTextColour(float r, float g, float b, float a);
  // Asks the client; stores the value when accepted.
  virtual bool SetValueFromUser(float value, int modifiers);

  void SetClient(NumericFieldClient* client) { fClient = client; }
  void SetRange(float minimum, float maximum);
  void SetDefault(float value) { fDefault = value; }
  void SetEnabled(bool enabled) override;

  // Owned rules: each replaces (and deletes) the previous owned rule of its
  // kind and clears the borrowed one.
  void SetIncrementor(Incrementor* rule);
  void SetMouseTrackWarper(MouseTrackWarper* rule);
  void SetStringDisplay(StringDisplay* rule);
  void SetStringToFloat(StringToFloat* rule);
  void SetStringFilter(StringFilter* rule);
  // Borrowed rules (not owned; they must outlive the field).
  void BorrowIncrementor(Incrementor* rule) { fBorrowedIncrementor = rule; }
  void BorrowMouseTrackWarper(MouseTrackWarper* rule) { fBorrowedWarper = rule; }
  void BorrowStringDisplay(StringDisplay* rule) { fBorrowedDisplay = rule; }
  void BorrowStringToFloat(StringToFloat* rule) { fBorrowedParser = rule; }
  void BorrowStringFilter(StringFilter* rule) { fBorrowedFilter = rule; }

  float GetValue() const { return fValue; }
  float GetDefault() const { return fDefault; }
  float GetMinimum() const { return fMinimum; }
  float GetMaximum() const { return fMaximum; }
  bool IsDragging() const { return fDragging; }
  // The display rule's text of the value.
  UString Text();

 protected:
  Incrementor* CurrentIncrementor() const { return fBorrowedIncrementor ? fBorrowedIncrementor : fIncrementor.get(); }
  MouseTrackWarper* CurrentWarper() const { return fBorrowedWarper ? fBorrowedWarper : fWarper.get(); }
  StringDisplay* CurrentDisplay() const { return fBorrowedDisplay ? fBorrowedDisplay : fDisplay.get(); }
  StringToFloat* CurrentParser() const { return fBorrowedParser ? fBorrowedParser : fParser.get(); }
  StringFilter* CurrentFilter() const { return fBorrowedFilter ? fBorrowedFilter : fFilter.get(); }
  float Clamped(float value) const;

  NumericFieldClient* fClient = nullptr;
  float fValue = 0.0f;
  float fDefault = 0.0f;
  float fMinimum = -1.0f;
  float fMaximum = 1.0f;
  bool fEnabled = true;
  bool fDragging = false;
  bool fSelectAllAfterCommit = false;
  Orvanta::Rect fTextRect;
  int fFontIndex = 1;
  int fFontSize = 11;
  int fAlignment = 2;
  Orvanta::Color fBackground{0, 0, 0, 1};
  Orvanta::Color fTextColour{1, 1, 1, 1};

 private:
  std::unique_ptr<Incrementor> fIncrementor;
  std::unique_ptr<MouseTrackWarper> fWarper;
  std::unique_ptr<StringDisplay> fDisplay;
  std::unique_ptr<StringToFloat> fParser;
  std::unique_ptr<StringFilter> fFilter;
  Incrementor* fBorrowedIncrementor = nullptr;
  MouseTrackWarper* fBorrowedWarper = nullptr;
  StringDisplay* fBorrowedDisplay = nullptr;
  StringToFloat* fBorrowedParser = nullptr;
  StringFilter* fBorrowedFilter = nullptr;
};

// A transparent layer that hands the mouse to its client.
class MouseControlView : public Orvanta::View {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    virtual void MouseHover(MouseControlView*, bool, const Orvanta::Point&, int) {}
    virtual void MouseDown(MouseControlView*, const Orvanta::Point&, int, bool) {}
    virtual void MouseDragged(MouseControlView*, const Orvanta::Point&, int) {}
    virtual void MouseUp(MouseControlView*, int) {}
  };

  explicit MouseControlView(Client* client) : fClient(client) {}
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext&) override {}
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& delta, int modifiers) override;
  void MouseUp(int modifiers) override;

  Client* fClient;
  bool fFeatures[5] = {true, false, false, false, true};
  bool fPressed = false;
};

class NumericTextEditField : public NumericField,
                             public Orvanta::OSTextEditViewClient,
                             public MouseControlView::Client {
 public:
  static constexpr double kClickSeconds = 0.25;

  NumericTextEditField();
  ~NumericTextEditField() override;

  void Draw(Orvanta::DrawingContext&) override {}
  void SetValue(float value) override;
  void SetTextRect(float x, float y, float width, float height) override;
  void SetFont(int fontIndex, int size) override;
  void SetAlignment(int alignment) override;
  void SetBackgroundColour(float r, float g, float b, float a) override;
  void SetTextColour(float r, float g, float b, float a) override;
  bool SetValueFromUser(float value, int modifiers) override;
  virtual void SetSize(float width, float height);
  void SetSelectAllAfterCommit(bool on) { fSelectAllAfterCommit = on; }

  // The text field's keys and its end of editing.
  bool AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void EditingChanged(Orvanta::OSTextEdit* field, bool editing) override;
  // The mouse layer.
  void MouseDown(MouseControlView* layer, const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(MouseControlView* layer, const Orvanta::Point& delta, int modifiers) override;
  void MouseUp(MouseControlView* layer, int modifiers) override;
  using NumericField::MouseDown;
  using NumericField::MouseDragged;
  using NumericField::MouseUp;

  // Reads the typed text: empty means the default; text without a number is
  // refused and the field shows the value's text again.
  void CommitText();
  // Editing begins with all text selected, as after a quick click.
  void BeginTextEditing();
  bool IsEditing() const { return fEditing; }
  Orvanta::OSTextEdit& TextField() { return *fText; }
  MouseControlView& Layer() { return *fLayer; }

 private:
  void ShowValueText();

  std::unique_ptr<Orvanta::OSTextEdit> fText;
  std::unique_ptr<MouseControlView> fLayer;
  bool fEditing = false;
  bool fDirty = false;
  double fPressTime = 0.0;
  float fMovedX = 0.0f;
  float fMovedY = 0.0f;
};
