// The control-surface host of one attached interface: it creates the
// plug-ins listed in the registry, keeps for each whether the user enabled
// it for this interface, attaches itself to the enabled ones, answers their
// Query and Set calls on the interface's parameters, queues every change of
// a mapped Value for them and delivers the queue on the device tick, and
// offers the "Control Surfaces" menu. A host without a device (a bare
// queue, as the model's tests use it) loads nothing. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/OSMenuHandle.h"
#include "framework/app/OrvantaMenuAdder.h"
#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "mixer/app/PlugInList.h"
#include "mixer/app/PlugInRequests.h"
#include "mixer/model/values/SurfaceAddress.h"

class Device;
class DeviceControllerClient;
class Value;

class PlugInHost : public QuorlaPlugInApi::QuorlaPlugInHost,
                   public Orvanta::RequestHandler,
                   public OrvantaMenuAdder {
 public:
  using Request = QuorlaPlugInApi::PlugInCommandRequest;

  struct PlugInRecord {
    QuorlaPlugInApi::IControlSurfacePlugInInterface* fPlugIn;  // one reference held
    char fName[64];
    bool fEnabled;
  };

  // The menu IDs of the plug-ins' submenus: 128 + k, at most 32 handled.
  static constexpr uint16_t kFirstPlugInMenu = 128;
  static constexpr uint16_t kLastPlugInMenu = 159;
  static constexpr double kFollowSeconds = 0.1;

  PlugInHost(Orvanta::RequestHandler* next = nullptr, OrvantaMenuAdder* menuTarget = nullptr, Device* device = nullptr,
             DeviceControllerClient* client = nullptr);
  ~PlugInHost() override;
  PlugInHost(const PlugInHost&) = delete;
  PlugInHost& operator=(const PlugInHost&) = delete;

  // QuorlaPlugInHost.
  uint32_t GetApiVersion() override { return 1; }
  uint8_t Query(QuorlaPlugInApi::PlugInValueRequest* request) override;
  uint8_t Set(QuorlaPlugInApi::PlugInValueRequest* request) override;

  // A mapped Value changed (its surface address with the mix as a bus
  // number and the channel as a strip).
  virtual void QueueValueChange(const SurfaceAddress& address, float surfaceValue);
  virtual void QueueTextChange(const SurfaceAddress& address, const UString& text);

  // The device tick: the queue to every enabled plug-in, then their idle
  // time and one CommitEdit for the changes they made.
  void DeliverQueue();
  void Idle();
  // The device was reconfigured: every loaded plug-in rebuilds its view.
  void Refresh();
  // The application's activation; with share on, the enabled plug-ins
  // detach in the background.
  void SetActive(bool active);
  bool IsActive() const { return fActive; }
  void BuildMenu();

  // Orvanta::RequestHandler.
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;
  // OrvantaMenuAdder: one menu.
  int GetMenuCount() override { return 1; }
  Orvanta::OSMenuHandle GetMenu(int index) override;

  const std::vector<Request>& GetQueue() const { return fQueue; }
  // Hands the queue over and empties it.
  std::vector<Request> TakeQueue();
  size_t QueuedCount() const { return fQueue.size(); }
  const std::vector<PlugInRecord>& GetPlugIns() const { return fPlugIns; }
  Orvanta::OSMenuHandle& GetControlSurfacesMenu() { return fMenu; }
  uint32_t GetModifiers() const { return fModifiers; }

  // The process-wide options, read by the first host from the preferences.
  static bool FollowsSurfaces();
  static bool SharesSurfaces();
  // Forgets the options, as at program start (tests).
  static void ForgetGlobalOptions();

  // The 7-bit form of a text: other characters become spaces; at most 63
  // bytes and a zero.
  static void CopyText(const UString& text, char (&field)[64]);
  // Display values into the signed value word: -inf and below saturate to
  // the most negative word, +inf and above to the most positive, NaN is 0.
  static int32_t SaturatedWord(float display);

 private:
  void LoadPlugIns();
  void UnloadPlugIns();
  void TogglePlugIn(size_t index);
  bool HasConfiguration(size_t index);
  void Attach(PlugInRecord& record);
  void Detach(PlugInRecord& record);
  Request MakeRequest(uint32_t kind, uint32_t parameter) const;
  UString EnabledGroup(const PlugInRecord& record) const;
  uint32_t StripCount() const;
  Value* StripValue(uint32_t parameter, uint32_t mix, uint32_t strip, bool forSet);
  void FollowParameter(Value* value, bool followMix, uint32_t mix);
  void FollowMix(uint32_t mix);
  uint8_t Answer(Value* value, QuorlaPlugInApi::PlugInValueRequest* request);
  uint8_t AnswerText(Value* value, QuorlaPlugInApi::PlugInValueRequest* request);
  void EmptyMenu();

  uint32_t fModifiers = 0;
  std::vector<PlugInRecord> fPlugIns;
  std::vector<Request> fQueue;
  Device* fDevice;
  DeviceControllerClient* fClient;
  uint32_t fChanges = 0;
  bool fActive = true;
  double fFollowTime = 0;
  std::vector<Orvanta::OSMenuHandle> fSubmenus;
  Orvanta::OSMenuHandle fMenu;
  PlugInList fList;
};
