// PCIVideoAudioClient: the audio connection ('audi') of a PCI video card's
// driver with the buffer the driver fills half by half and the thread that
// waits for the driver's event after each half. Its owner (the card's
// AudioClass, or the card's ASIO driver) hears every completed half with
// the position record the driver wrote after it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"
#include "video/lib/PCIVideoServiceClient.h"

#pragma pack(push, 4)
// Written by the driver after each half: which half is complete (1 the
// second, 0 the first) and the device clock (120 MHz) at its first sample.
struct PCIAudioPositionRecord {
  uint32_t readyHalf;
  uint32_t deviceClock;
  uint64_t value;
  uint32_t last;
};
#pragma pack(pop)
static_assert(sizeof(PCIAudioPositionRecord) == 20);

enum PCIVideoAudioMethod : uint32_t {
  kPCIVideoMethodCreateAudioBuffer = 16,
  kPCIVideoMethodFreeAudioBuffer = 17,
  kPCIVideoMethodGetChannelInfo = 18,
  kPCIVideoMethodGetTimeInfo = 19,
  kPCIVideoMethodSetMixMatrix = 20,
};

class PCIVideoAudioClient : public PCIVideoServiceClient {
 public:
  // Audio properties of the connection.
  static constexpr uint32_t kPropertyRunning = 0;
  static constexpr uint32_t kPropertySampleRate = 1;
  static constexpr uint32_t kPropertyInputMask = 2;
  static constexpr uint32_t kPropertyInputs = 4;
  static constexpr uint32_t kPropertyOutputs = 5;
  static constexpr uint32_t kPropertyBufferFrames = 6;
  static constexpr uint32_t kPropertyChannelMode = 9;
  static constexpr uint32_t kPropertyMaskA = 10;
  static constexpr uint32_t kPropertyMaskB = 11;
  static constexpr DWORD kThreadStopWaitMs = 2000;

  class Client : public PCIVideoServiceClient::Client {
   public:
    // On the buffer thread, for every completed half.
    virtual void BufferReady(PCIVideoAudioClient* client, const PCIAudioPositionRecord* record) = 0;
  };

  // Waits on the driver's buffer event and its own stop event.
  class BufferCallbackThread {
   public:
    explicit BufferCallbackThread(PCIVideoAudioClient* owner);
    virtual ~BufferCallbackThread();
    bool IsValid() const { return fThread != nullptr; }
    HANDLE GetBufferEvent() const { return fBufferEvent; }
    PCIAudioPositionRecord* GetRecord() { return &fRecord; }
    void SetOwner(PCIVideoAudioClient* owner) { fOwner = owner; }
    // Ends the thread (waiting at most kThreadStopWaitMs for it).
    void StopThread();

   private:
    static DWORD WINAPI Main(LPVOID self);
    void Run();

    HANDLE fBufferEvent = nullptr;
    HANDLE fStopEvent = nullptr;
    HANDLE fDoneEvent = nullptr;
    HANDLE fThread = nullptr;
    PCIAudioPositionRecord fRecord{};
    PCIVideoAudioClient* fOwner;
  };

  PCIVideoAudioClient(uint32_t service, Client* owner);
  ~PCIVideoAudioClient() override;
  // Moves the other's connection, buffer and thread here (this object's
  // own go first): one object owns them, the other is left with none.
  PCIVideoAudioClient& operator=(PCIVideoAudioClient& other);

  bool CreateAudioBuffer(uint32_t inputs, uint32_t outputs, uint32_t bytesPerChannel, uint8_t** buffer);
  void FreeAudioBuffer();
  bool Start();
  void Stop();
  uint32_t GetSampleRate();
  uint32_t SetSampleRate(uint32_t rate);
  uint32_t GetNumberOfInputs();
  uint32_t GetNumberOfOutputs();
  bool GetChannelInfo(bool input, uint32_t index, char* name, int size, uint32_t& channel);
  bool GetTimeInfo(uint32_t& frameCount, uint32_t& deviceClock);
  bool SetMixMatrix(uint32_t rows, uint32_t columns, uint32_t* gains);

  uint8_t* GetBuffer() const { return fBuffer.get(); }
  bool IsRunning() const { return fRunning; }
  bool HasBufferThread() const { return fThread != nullptr; }
  Client* GetOwner() const { return fOwner; }

 private:
  friend class BufferCallbackThread;
  // The method's call with its result word; true when both say success.
  bool Call(uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize);

  std::unique_ptr<BufferCallbackThread> fThread;
  std::unique_ptr<uint8_t[]> fBuffer;
  Client* fOwner;
  bool fRunning = false;
};
