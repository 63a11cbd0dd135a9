// Device arbitration between the clients of one process. Each client names
// the device models it accepts (a mask of software IDs: bit n accepts the
// devices whose software ID modulo 64 is n) and the priority with which it
// wants the video engine (0: never). Clients whose masks lead to the same
// device share one PreferredDevice, which holds the device's
// configuration, isoc and audio object and decides who holds video (a
// higher priority takes it from a lower one) and who holds audio (the last
// client that asks). Everything here runs under the global mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "video/lib/AudioClassPtr.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsocPtr.h"

class VideoServiceFactory;

class PreferredDevice {
 public:
  class Client {
   public:
    Client(unsigned long isocPriority, uint64_t softwareIDMask);
    // The same priority and mask, sharing the other's device.
    Client(const Client& other);
    Client& operator=(const Client&) = delete;

    // ---- the virtual operations, in slot order ----
    virtual ~Client();
    virtual void AcquireVideo(bool unused = false);
    virtual void ReleaseVideo();
    virtual bool AcquiredVideo();
    virtual void AcquireAudio();
    virtual void ReleaseAudio();
    virtual bool AcquiredAudio();

    // ---- not virtual ----
    unsigned long GetIsocPriority() const { return fIsocPriority; }
    uint64_t GetSWIDMask() const { return fSWIDMask; }
    // The device's configuration, looked for again when it has none or it
    // is no longer connected.
    VideoConfigPtr GetConfig();
    // The device's isoc while this client holds video, else empty.
    VideoIsocPtr GetIsoc();
    // The device's isoc, whoever holds it.
    VideoIsocPtr GetOtherClientIsoc();
    // The device's audio object when attached, else empty.
    AudioClassPtr GetAudioDevice();

   private:
    friend class PreferredDevice;
    bool FindDevice();
    // Video given up without the virtual call.
    void GiveUpVideo();
    void FailVideo();
    void FailAudio();

    PreferredDevice* fDevice = nullptr;
    uint32_t fIsocPriority;
    uint64_t fSWIDMask;
  };

  virtual ~PreferredDevice();

  // Where shared devices look for their configurations: the complete
  // factory (every PCI card, then every FireWire interface) unless another
  // maker is set; an empty maker restores it. A host that serves its own
  // devices, as the tests do, sets it.
  using FactoryMaker = std::function<std::unique_ptr<VideoServiceFactory>()>;
  static void SetFactoryMaker(FactoryMaker maker);
  // A factory from the maker, for a module that lists the devices itself.
  static std::unique_ptr<VideoServiceFactory> MakeFactory();

  // The shared devices now in the process.
  static size_t DeviceCount();

 private:
  PreferredDevice() = default;
  static VideoConfigPtr FindConfig(uint64_t mask);
  VideoConfigPtr& RefreshConfig(uint64_t mask);
  AudioClassPtr& AudioObject(uint64_t mask);
  void DropAll();

  VideoConfigPtr fConfig;
  VideoIsocPtr fIsoc;
  AudioClassPtr fAudio;
  Client* fVideoHolder = nullptr;
  Client* fAudioHolder = nullptr;
  std::vector<Client*> fClients;
};
