// Objects that contribute menus to the menu bar, in a tree from the
// application downwards. Menu indices are absolute along a chain of adders:
// each answers its own range and passes other indices to its child.
#pragma once

namespace Orvanta {
class OSMenuHandle;
}

class OrvantaMenuAdder {
 public:
  explicit OrvantaMenuAdder(OrvantaMenuAdder* parent = nullptr) : fParent(parent) {}
  virtual ~OrvantaMenuAdder() = default;

  // Forward to the parent; the application's adder rebuilds the menu bar,
  // an adder that owns menus rebuilds them first.
  virtual void UpdateMenuBar();
  virtual void RebuildMenus();
  virtual int GetMenuCount() = 0;
  virtual Orvanta::OSMenuHandle GetMenu(int index) = 0;

  OrvantaMenuAdder* GetParentAdder() const { return fParent; }
  void SetParentAdder(OrvantaMenuAdder* parent) { fParent = parent; }

 private:
  OrvantaMenuAdder* fParent;
};
