// Value: one mixer parameter of an attached interface, a number or a text,
// and the hub of the console's parameter traffic. A change from a control
// records an undo step, updates the configuration's modification count,
// stores the value, tells the OSC clients but the sender, queues it for the
// control surfaces, tells the other listeners and sends it to the core
// device; then the Device gangs it to partner parameters. Changes from the
// hardware are stored silently and announced with NotifyAll.
//
// The base class converts nothing: value, control position (0 to 1) and
// display number are the same float. Subclasses override the conversions,
// the texts and some of the setters. Every Value belongs to one Device,
// which creates it and attaches its links. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Undoable.h"
#include "framework/core/UString.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/SurfaceAddress.h"

namespace Orvanta {
class Item;
}
class CoreDevice;
class Device;
class PlugInHost;
class UIControl;
class UndoListManager;

class Value : public Orvanta::Undoable {
 public:
  // Whoever caused a change, compared by identity only and not told of it
  // again: a control, an OSC client device or another Value.
  using Sender = const void*;
  using ItemPtr = std::shared_ptr<Orvanta::Item>;

  enum Kind : int32_t { kNumberKind = 0, kTextKind = 1 };
  // Flags of a change from a control: bit 1 all channels, bit 2 the partner
  // channel, bit 4 across mixes, EQ bands or buses; any bit of the mask
  // starts the gang.
  static constexpr int kGangAll = 1;
  static constexpr int kGangPartner = 2;
  static constexpr int kGangAcross = 4;
  static constexpr int kGangMask = 0x707;

  // The formatter a Value owns.
  class StringDisplay {
   public:
    virtual ~StringDisplay() = default;
    virtual UString Format(Value* value, float v) = 0;
  };

  Value(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel);
  ~Value() override;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  void ApplyUndo(const Orvanta::UndoItem* item) override;
  // Position of the value; `extra` receives 0 (pan values: their mode).
  virtual void GetPosition(float* position, int* extra);
  // With read on demand the core device is asked first; the stored value is
  // not changed.
  virtual float GetPositionFromHardware();
  virtual void SetFromControl(float position, int flags, Sender sender);
  virtual float DefaultPosition();
  virtual float DisplayValue();
  virtual void SetFromDisplay(float display, int flags);
  virtual void SetFromControlNoGang(float position, Sender sender);
  virtual float GetValue();
  // Writes the value; leaves `extra` untouched (pan values write their mode).
  virtual void GetValueAndExtra(float* value, int* extra);
  // A report from the hardware: stored and valid, sent nowhere, no undo;
  // of the listeners only the OSC server is told, and only when the report
  // changed what its clients see (the value, or a pan value's mode).
  virtual void SetFromHardware(float v, int flags = 0);
  virtual void UpdateFromHardware(float v, int flags = 0);
  // The report, then NotifyAll: every listener told once, OSC included.
  virtual void UpdateFromHardwareAndNotify(float v, int flags = 0);
  void SetFromHardwareAndNotify(float v, int flags = 0);
  virtual void SetDefault(float v);
  virtual float GetDefault();
  virtual bool HasActiveListener();
  // Re-announces the current value: OSC, control surfaces, listeners.
  virtual void NotifyAll();
  virtual UString GetText();
  // With a formatter the current value's text (the argument is not used);
  // without one "%0.2f" of the argument.
  virtual UString FormatValue(float position);
  virtual UString TextOfValue(float v);
  virtual float PositionFromValue(float v);
  virtual float ValueFromPosition(float position);
  virtual float ValueToDisplay(float v);
  virtual float DisplayToValue(float display);
  // The change itself (see the class comment).
  virtual void SetValue(float v, int flags, Sender sender);
  // The configuration item of a stored value; empty otherwise.
  virtual ItemPtr MakeItem();
  // Restores from a configuration item; the item's kind decides.
  virtual void ApplyItem(const ItemPtr& item, bool force);

  void AddListener(UIControl* control);
  void RemoveListener(UIControl* control);
  int ListenerCount() const { return fListenerCount; }
  const std::vector<UIControl*>& Listeners() const { return fListeners; }

  // Takes ownership; deletes the previous formatter unless it is the same.
  void SetStringDisplay(StringDisplay* display);
  StringDisplay* GetStringDisplay() const { return fStringDisplay; }

  void SetString(const UString& text, Sender sender);
  void SetStringSilently(const UString& text) { fText = text; }
  // Re-announces the current text; the hardware is not touched.
  void Broadcast();
  // Ends a user gesture at the core device.
  int CommitEdit();

  void SetUndoListManager(UndoListManager* manager);
  UndoListManager* GetUndoListManager() const { return fUndoListManager; }
  void SetCoreDevice(CoreDevice* core) { fCoreDevice = core; }
  CoreDevice* GetCoreDevice() const { return fCoreDevice; }
  void SetPlugInHost(PlugInHost* host) { fPlugInHost = host; }
  PlugInHost* GetPlugInHost() const { return fPlugInHost; }

  void SetItemKey(const UString& key) { fItemKey = key; }
  const UString& GetItemKey() const { return fItemKey; }
  void SetUndoName(const UString& name) { fUndoName = name; }
  const UString& GetUndoName() const { return fUndoName; }
  void SetStored(bool stored) { fStored = stored; }
  bool IsStored() const { return fStored; }
  void SetReadOnDemand(bool on) { fReadOnDemand = on; }
  bool IsReadOnDemand() const { return fReadOnDemand; }
  void SetMinimum(float minimum) { fMinimum = minimum; }
  void SetMaximum(float maximum) { fMaximum = maximum; }
  float GetMinimum() const { return fMinimum; }
  float GetMaximum() const { return fMaximum; }
  // Stores a value and marks it valid: no undo, tracking or announcement.
  void SetInitialValue(float v);
  // The configuration's reference point for the modification count.
  void MarkSaved() { fSavedValue = fValue; }
  float GetSavedValue() const { return fSavedValue; }

  void NotifyValueListeners(float v, int flags, Sender sender);
  void NotifyTextListeners(const UString& text, Sender sender);
  void NotifyControlSurfacesOfValue(float v);
  void NotifyControlSurfacesOfText(const UString& text);

  ParamID GetParamID() const { return fParamID; }
  Device* GetDevice() const { return fDevice; }
  Kind GetKind() const { return fKind; }
  bool IsValid() const { return fValid; }
  const UString& GetStoredText() const { return fText; }
  const SurfaceAddress& GetSurfaceAddress() const { return fSurfaceAddress; }

 protected:
  // Stores a hardware report: true when it changed the value or made the
  // Value valid.
  bool StoreFromHardware(float v);
  // Tells the OSC server of a hardware report, unless a NotifyAll follows.
  void AnnounceHardwareReport();
  // UpdateFromHardware with the OSC server left to the NotifyAll after it.
  void UpdateFromHardwareQuietly(float v, int flags);
  // Two float undo items (current value, v), grouped by the undo list
  // manager; nothing without an undo name.
  void RecordUndo(float v);
  void RecordTextUndo(const UString& text);
  // Steps the device's modification count when v leaves or returns to the
  // saved value (stored values only).
  void TrackSaved(float v);
  // The OSC announcement, when the device has an OSC server.
  void AnnounceToOSC(Sender skip);
  void SendToCoreDevice(float v, int flags);
  void SendTextToCoreDevice(const UString& text);
  // The gang of a control change, when the flags ask for one.
  void GangIfAsked(ParamID id, int flags, float v);
  // The text of a number in the default format.
  static UString DefaultNumberText(float v);
  // The steps of SetValue: undo, modification count, store, OSC but the
  // sender, control surfaces, listeners but the sender (receiving
  // `listenerFlags`), core device. Pan values pass their mode to listeners.
  void ChangeValue(float v, int flags, Sender sender, int listenerFlags);
  // The steps of NotifyAll, listeners receiving `listenerFlags`.
  void AnnounceAll(int listenerFlags);

  Kind fKind = kNumberKind;
  bool fValid = false;
  // Set while a report is stored that a NotifyAll announces right after.
  bool fReportQuietly = false;
  bool fReadOnDemand = false;
  bool fStored = false;
  float fSavedValue = 0.0f;
  float fValue = 0.0f;
  float fDefault = 0.0f;
  float fMinimum = 0.0f;
  float fMaximum = 1.0f;
  UString fText;
  UString fItemKey;
  UString fUndoName;
  std::vector<UIControl*> fListeners;
  int fListenerCount = 0;
  PlugInHost* fPlugInHost = nullptr;
  CoreDevice* fCoreDevice = nullptr;
  UndoListManager* fUndoListManager = nullptr;
  Device* fDevice;
  StringDisplay* fStringDisplay = nullptr;
  SurfaceAddress fSurfaceAddress;
  ParamID fParamID;
};
