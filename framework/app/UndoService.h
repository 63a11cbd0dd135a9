// Records changes of undoable objects as named actions on an undo stack
// and a redo stack. One user gesture is one action, however many objects it
// changes; for each object an action keeps the state before its first
// change and after its last.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "framework/app/Noncopyable.h"
#include "framework/core/UString.h"

namespace Orvanta {

class Undoable;
class UndoItem;

class UndoService : Noncopyable {
 public:
  class Action {
   public:
    explicit Action(const UString& name) : fName(name) {}
    virtual ~Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    UString GetName() const { return fName; }
    // Each target once, in the order of the map.
    void Undo();
    void Redo();
    bool IsEmpty() const { return fEntries.empty(); }
    size_t GetEntryCount() const { return fEntries.size(); }

    // Keeps the first undo item and the last redo item of a target.
    void Add(Undoable* target, UndoItem* undoItem, UndoItem* redoItem);
    void Remove(Undoable* target);

   private:
    struct Entry {
      std::unique_ptr<UndoItem> undo;
      std::unique_ptr<UndoItem> redo;
    };
    UString fName;
    std::map<Undoable*, Entry> fEntries;
  };

  static constexpr size_t kDepthLimit = 10;

  UndoService() = default;
  virtual ~UndoService();

  void RegisterTarget(Undoable* target);
  // Removes the target's entries from every action (empty actions stay).
  void UnregisterTarget(Undoable* target);
  bool IsRegistered(Undoable* target) const;

  // Nested calls join the outermost action; their names are ignored.
  void BeginAction(const UString& name);
  // Items are owned by the call; without an open action or for a target that
  // is not registered they are deleted.
  void AddItem(Undoable* target, UndoItem* undoItem, UndoItem* redoItem);
  // The outermost one closes the action: a non-empty one goes on the undo
  // stack (clearing the redo stack, trimming to the depth limit).
  void EndAction();

  // The top actions' names, or the localised "Can't Undo" / "Can't Redo".
  void GetMenuTexts(UString& undoText, UString& redoText) const;

  // The stacks, most recent at the back; the owner performs Undo and Redo.
  std::vector<Action*>& GetUndoStack() { return fUndoStack; }
  std::vector<Action*>& GetRedoStack() { return fRedoStack; }
  // Undo: the top undo action is undone and moved onto the redo stack;
  // Redo the reverse. Nothing on an empty stack.
  void Undo();
  void Redo();
  int GetNestingDepth() const { return fDepth; }

 private:
  std::vector<Undoable*> fTargets;  // sorted by identity
  std::vector<Action*> fUndoStack;
  std::vector<Action*> fRedoStack;
  Action* fOpenAction = nullptr;
  int fDepth = 0;
};

}  // namespace Orvanta
