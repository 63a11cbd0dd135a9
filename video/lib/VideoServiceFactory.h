// Factories list the video services of the machine: the PCI factory the
// cards behind the PCI video driver's service host, the FireWire factory
// the interfaces' configuration nodes, and the complete factory both, every
// PCI card before every FireWire interface. A list is built on first use
// and kept until UpdateServiceList; its mutex keeps two threads from
// building it twice or reading it half built.
#pragma once

#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "video/lib/VideoService.h"

class VideoServiceImpl;

class VideoServiceFactory {
 public:
  // Stored, never called.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void ServiceAdded(const VideoService& service) = 0;
    virtual void ServiceRemoved(const VideoService& service) = 0;
  };

  explicit VideoServiceFactory(Listener* listener = nullptr);
  virtual ~VideoServiceFactory();
  VideoServiceFactory(const VideoServiceFactory&) = delete;
  VideoServiceFactory& operator=(const VideoServiceFactory&) = delete;

  unsigned long GetNumServices();
  // A handle of its own of the n-th service; throws unsigned long -50
  // when n is not below the count.
  VideoService GetNthService(unsigned long n);
  // Builds the list anew.
  void UpdateServiceList();

 protected:
  virtual void SetupList() = 0;
  void Append(std::unique_ptr<VideoServiceImpl> service);

  Listener* fListener;

 private:
  void SetUpOnce();

  Orvanta::Mutex fMutex;
  bool fSetUp = false;
  std::vector<std::unique_ptr<VideoServiceImpl>> fServices;
};

// A factory over one driver class.
class SimpleVideoServiceFactory : public VideoServiceFactory {
 public:
  explicit SimpleVideoServiceFactory(Listener* listener = nullptr);
  ~SimpleVideoServiceFactory() override;
  virtual const char* GetIOServiceClassName() const = 0;
  virtual std::unique_ptr<VideoServiceImpl> CreateVideoServiceImpl(long service) = 0;
};

class PCIVideoServiceFactory : public SimpleVideoServiceFactory {
 public:
  explicit PCIVideoServiceFactory(Listener* listener = nullptr);
  ~PCIVideoServiceFactory() override;
  const char* GetIOServiceClassName() const override;
  std::unique_ptr<VideoServiceImpl> CreateVideoServiceImpl(long service) override;

 protected:
  void SetupList() override;
};

class FireWireVideoServiceFactory : public SimpleVideoServiceFactory {
 public:
  explicit FireWireVideoServiceFactory(Listener* listener = nullptr);
  ~FireWireVideoServiceFactory() override;
  const char* GetIOServiceClassName() const override;
  std::unique_ptr<VideoServiceImpl> CreateVideoServiceImpl(long service) override;

 protected:
  void SetupList() override;
};

class CompleteVideoServiceFactory : public VideoServiceFactory, public VideoServiceFactory::Listener {
 public:
  explicit CompleteVideoServiceFactory(VideoServiceFactory::Listener* listener = nullptr);
  ~CompleteVideoServiceFactory() override;
  void ServiceAdded(const VideoService& service) override;
  void ServiceRemoved(const VideoService& service) override;

 protected:
  void SetupList() override;
};
