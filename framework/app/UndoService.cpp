#include "framework/app/UndoService.h"

#include <algorithm>

#include "framework/app/UndoItem.h"
#include "framework/app/Undoable.h"
#include "framework/items/LocalizedString.h"

namespace Orvanta {

UString GetUndoItemText(const UndoItem* item) {
  if (auto* text = dynamic_cast<const TextUndoItem*>(item)) return text->GetValue();
  return UString();
}

Undoable::~Undoable() {
  if (fService) fService->UnregisterTarget(this);
}

void Undoable::PostUndoItem(UndoItem* undoItem, UndoItem* redoItem) {
  if (fService) {
    fService->AddItem(this, undoItem, redoItem);
  } else {
    delete undoItem;
    delete redoItem;
  }
}

void UndoService::Action::Add(Undoable* target, UndoItem* undoItem, UndoItem* redoItem) {
  auto it = fEntries.find(target);
  if (it == fEntries.end()) {
    fEntries.emplace(target, Entry{std::unique_ptr<UndoItem>(undoItem), std::unique_ptr<UndoItem>(redoItem)});
    return;
  }
  // The state before the first change stays; the latest change wins.
  delete undoItem;
  it->second.redo.reset(redoItem);
}

void UndoService::Action::Remove(Undoable* target) { fEntries.erase(target); }

void UndoService::Action::Undo() {
  for (auto& [target, entry] : fEntries) target->ApplyUndo(entry.undo.get());
}

void UndoService::Action::Redo() {
  for (auto& [target, entry] : fEntries) target->ApplyUndo(entry.redo.get());
}

UndoService::~UndoService() {
  for (Action* action : fUndoStack) delete action;
  for (Action* action : fRedoStack) delete action;
  // The remaining targets stop posting here.
  for (Undoable* target : fTargets)
    if (target->GetUndoService() == this) target->SetUndoService(nullptr);
  fTargets.clear();
  delete fOpenAction;
}

void UndoService::RegisterTarget(Undoable* target) {
  auto it = std::lower_bound(fTargets.begin(), fTargets.end(), target);
  if (it == fTargets.end() || *it != target) fTargets.insert(it, target);
}

void UndoService::UnregisterTarget(Undoable* target) {
  for (Action* action : fUndoStack) action->Remove(target);
  for (Action* action : fRedoStack) action->Remove(target);
  if (fOpenAction) fOpenAction->Remove(target);
  auto it = std::lower_bound(fTargets.begin(), fTargets.end(), target);
  if (it != fTargets.end() && *it == target) fTargets.erase(it);
  // What it posts from now on is not recorded here anyway; without the
  // pointer it also cannot reach this service after the service is gone.
  if (target->GetUndoService() == this) target->SetUndoService(nullptr);
}

bool UndoService::IsRegistered(Undoable* target) const {
  return std::binary_search(fTargets.begin(), fTargets.end(), target);
}

void UndoService::BeginAction(const UString& name) {
  if (fDepth == 0) {
    delete fOpenAction;
    fOpenAction = new Action(name);
  }
  ++fDepth;
}

void UndoService::AddItem(Undoable* target, UndoItem* undoItem, UndoItem* redoItem) {
  if (!fOpenAction || !IsRegistered(target)) {
    delete undoItem;
    delete redoItem;
    return;
  }
  fOpenAction->Add(target, undoItem, redoItem);
}

void UndoService::EndAction() {
  if (fDepth == 0 || !fOpenAction) return;
  if (fDepth == 1) {
    if (!fOpenAction->IsEmpty()) {
      fUndoStack.push_back(fOpenAction);
      for (Action* action : fRedoStack) delete action;
      fRedoStack.clear();
      while (fUndoStack.size() > kDepthLimit) {
        delete fUndoStack.front();
        fUndoStack.erase(fUndoStack.begin());
      }
    } else {
      delete fOpenAction;
    }
    fOpenAction = nullptr;
  }
  --fDepth;
}

void UndoService::GetMenuTexts(UString& undoText, UString& redoText) const {
  undoText = fUndoStack.empty() ? GetLocalizedString("Can't Undo") : fUndoStack.back()->GetName();
  redoText = fRedoStack.empty() ? GetLocalizedString("Can't Redo") : fRedoStack.back()->GetName();
}

void UndoService::Undo() {
  if (fUndoStack.empty()) return;
  Action* action = fUndoStack.back();
  action->Undo();
  fUndoStack.pop_back();
  fRedoStack.push_back(action);
}

void UndoService::Redo() {
  if (fRedoStack.empty()) return;
  Action* action = fRedoStack.back();
  action->Redo();
  fRedoStack.pop_back();
  fUndoStack.push_back(action);
}

}  // namespace Orvanta
