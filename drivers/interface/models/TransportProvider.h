// The transport of one unit as its driver model uses it: register requests,
// stream start and stop, the stream assignments that go into the control
// quadlet, and the unit's identity. The FireWire, USB and PCI Express
// providers implement it; the model owns its provider.
//
// The base holds what every transport shares: the clocks that follow a
// clock of this provider (told when the provider goes), the mutex of the
// USB transports' synchronous control transfers, the lower device object
// (referenced for the provider's life), the driver model, the stream
// engine while streaming, and the ready flag that construction sets.
#pragma once

#include <cstdint>

#include "drivers/interface/host/PtrVector.h"
#include "drivers/interface/models/AsyncRequest.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "platform/wdm/wdm.h"

class AudioDeviceHooks;
class Driver;
class StreamClock;
class ModelFactory;
class IOManager;
class TimecodeEngine;
struct ModelDescriptor;

// Which provider a model gets for its bus and product.
enum class ProviderKind : uint32_t { kNone, kFireWire, kUSB, kUSBTavrikmk2, kThunderbolt };

// The clock the model has chosen: the source number and whether the unit
// owns its clock.
struct ClockRoute {
  uint32_t source;
  uint8_t ownsClock;
};

// What the provider needs to start the unit's streams.
struct StreamStart {
  uint32_t blockCount;
  const void* layout;
  void* sharedBlock;
  const ModelDescriptor* descriptor;
  TimecodeEngine* timecode;
  ClockRoute* clockRoute;
  ModelFactory* factory;
  uint32_t configWord;
  AudioDeviceHooks* audioDevice;
};

class TransportProvider {
 public:
  // A provider without a bus stack (test transports).
  TransportProvider();
  // References the lower device for the provider's life.
  TransportProvider(PDEVICE_OBJECT lower, Driver* model);
  // Tells every listener that the provider goes (on a copy of the list),
  // dereferences the lower device.
  virtual ~TransportProvider();
  TransportProvider(const TransportProvider&) = delete;
  TransportProvider& operator=(const TransportProvider&) = delete;

  virtual bool IsReady() { return fReady != 0; }
  virtual NTSTATUS Start() = 0;
  virtual void SetOwner(Driver* owner) { fModel = owner; }
  // Ends the notifications the transport delivers to its model (status
  // words and blocks, bus resets) and waits for one already running, so a
  // model going away can be unbound and torn down with none arriving.
  virtual void StopNotifications() {}
  // Whether the host controller can carry the streams (FireWire: packet
  // based isochronous transfers with their headers returned).
  virtual bool IsHostCapable() { return true; }
  virtual bool IsHighSpeed() { return false; }
  // The bus cycle-time register (1 where the bus has none).
  virtual uint32_t GetCycleTime() { return 1; }
  virtual const char16_t* GetHostControllerName() { return nullptr; }
  virtual uint32_t GetStreamWord() { return 0; }
  // The two quadlets of the host address the unit sends its status words
  // to (0 and 0 where the bus has no such address).
  virtual void GetNotifyAddresses(uint32_t* high, uint32_t* low) { *high = *low = 0; }
  // The two quadlets of the host address the unit sends its status blocks
  // to (0 and 0 where the bus has none).
  virtual void GetBlockNotifyAddresses(uint32_t* high, uint32_t* low) { *high = *low = 0; }
  // Sends up to 248 bytes to a unit address as one block write; false when
  // it could not be sent (never on a bus without block writes).
  virtual bool WriteBlock(uint64_t /*address*/, const void* /*data*/, uint32_t /*length*/) { return false; }
  // Starts the stream engine once the streams are set up (nothing where
  // the engine starts with the streams).
  virtual void StartEngine(StatusBlock* /*status*/) {}

  // Clocks that follow a clock of this provider: appended once, removed
  // keeping the others' order.
  void AddListener(StreamClock* listener);
  void RemoveListener(StreamClock* listener);
  uint32_t ListenerCount() const { return fListeners.Size(); }
  // The driver model's transmit latency in cycles, 2 without a model.
  uint32_t GetTransmitLatency();
  PDEVICE_OBJECT GetLowerDevice() const { return fLowerDevice; }
  Driver* GetModel() const { return fModel; }

  // A new request for one register; null when none can be made. Without a
  // callback the request is one-shot and synchronous.
  virtual AsyncRequest* CreateReadRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                          void* context = nullptr) = 0;
  virtual AsyncRequest* CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback = nullptr,
                                           void* context = nullptr) = 0;

  // The unit's version record; its first word is the firmware version.
  virtual const uint32_t* GetFirmwareVersion() = 0;
  virtual uint64_t GetUniqueID() = 0;
  // The stream assignments (FireWire: the isochronous channels; 0 elsewhere).
  virtual uint32_t GetTransmitChannel() = 0;
  virtual uint32_t GetReceiveChannel() = 0;

  virtual void StartStreaming(StatusBlock* status, const StreamStart& start) = 0;
  virtual void StopStreaming(StatusBlock* status, bool final) = 0;
  virtual IOManager* GetEngine() { return fEngine; }

  virtual void UpdateGenerationCount() = 0;
  virtual void MarkResetPending(Driver* model) = 0;
  virtual void ApplyPendingReset() = 0;
  // After a pending reset: the PCI Express provider stops the device here.
  virtual void StopDevice() = 0;
  // Resets the unit (the write to the reset address).
  virtual void ResetDevice() = 0;

  // What the functional device's side of the model asks (neutral answers
  // for transports that report nothing of the kind):
  // the status byte for a value and the 16-bit status of GetStatusWord
  // (the byte holds the shared state bits below whatever the value; each
  // bus fills the 16 bits with its own state),
  virtual uint8_t GetStatusByte(uint32_t value);
  virtual uint16_t GetStatusBits() { return 0; }
  // the periodic poll's three arguments,
  virtual void Poll(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) {}
  // the system going to sleep and the device being removed (kept for the
  // status byte; the buses add their own work).
  virtual void NotifySleep() { __atomic_store_n(&fAsleep, 1u, __ATOMIC_SEQ_CST); }
  // The model's poll runs: the device is in D0 again.
  void NoteAwake() { __atomic_store_n(&fAsleep, 0u, __ATOMIC_SEQ_CST); }
  virtual void NotifyRemoval() { __atomic_store_n(&fRemovalNotified, 1u, __ATOMIC_SEQ_CST); }
  // The period step's three arguments.
  virtual void PeriodStep(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) {}
  // The pending request with this id, completed with `value`; false when
  // none waits under that id.
  virtual bool CompletePendingRequest(uint32_t /*id*/, uint32_t /*value*/) { return false; }

  // What the model's base asks of the stream engine, through the transport
  // that owns it (nothing, or false, while no engine streams): let the
  // engine bring its state up to date,
  virtual void UpdateEngine();
  // a new rate-state word of the unit with the model's second state word,
  virtual void SetEngineRateState(uint32_t rateState, uint32_t secondState);
  // the users of the unit's input stream (bit 0 set while there is one),
  virtual void SetEngineInputUsers(uint32_t word);
  // the engine's pair of 32-bit counters,
  virtual bool GetEngineCounters(uint32_t* first, uint32_t* second);
  // and its timecode position word (cycle and offset in bits 0-24).
  virtual bool GetEngineTimecodeWord(uint32_t* word);

  // The transport's state bits every bus shares, for the status byte:
  static constexpr uint8_t kStatusReady = 0x01;      // construction completed
  static constexpr uint8_t kStatusStreaming = 0x02;  // an engine exists
  static constexpr uint8_t kStatusLocked = 0x04;     // and runs locked
  static constexpr uint8_t kStatusHighSpeed = 0x08;  // the bus carries the streams at full speed
  static constexpr uint8_t kStatusAsleep = 0x40;     // the system went to sleep since the last start
  static constexpr uint8_t kStatusGone = 0x80;       // the unit is being removed or has gone

 protected:
  // Tells the listeners, on a copy of the list, that `own` (the provider's
  // clock, or null) goes; the list is emptied.
  void TellListeners(StreamClock* own);
  // Sets or clears the engine pointer under the engine lock: the model's
  // poll and period step reach the engine from other threads, and a
  // stopping provider deletes its engine only once none of them holds it.
  void PublishEngine(IOManager* engine);

  PtrVector<StreamClock> fListeners;
  KMUTEX fControlMutex;
  PDEVICE_OBJECT fLowerDevice = nullptr;
  Driver* fModel = nullptr;
  IOManager* fEngine = nullptr;
  uint8_t fReady = 0;
  KSPIN_LOCK fEngineLock = 0;
  uint32_t fAsleep = 0;
  uint32_t fRemovalNotified = 0;
};
