// The base of every object whose changes can be undone.
#pragma once

namespace Orvanta {

class UndoItem;
class UndoService;

class Undoable {
 public:
  Undoable() = default;
  // Leaves its service, so no recorded action keeps pointing at it.
  virtual ~Undoable();
  Undoable(const Undoable&) = delete;
  Undoable& operator=(const Undoable&) = delete;

  // Sets the object to the state the item holds.
  virtual void ApplyUndo(const UndoItem* item) = 0;

  // Hands both items (owned by the call) to the service with this object as
  // target; without a service they are deleted.
  void PostUndoItem(UndoItem* undoItem, UndoItem* redoItem);

  // The service this object posts to (null for none). The owner registers
  // it there (UndoService::RegisterTarget); unregistering, or the service
  // going first, clears this.
  UndoService* GetUndoService() const { return fService; }
  void SetUndoService(UndoService* service) { fService = service; }

 private:
  UndoService* fService = nullptr;
};

}  // namespace Orvanta
