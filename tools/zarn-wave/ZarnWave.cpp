// zarn-wave: boots the simulated machine with the interface driver, a
// loopback test interface (each output's samples come back on the input of
// the same number one period later) and the interface wave driver, then
// lists the wave endpoints or plays a .wav file into an output endpoint
// while it records an input endpoint into a .wav file, through waveOut and
// waveIn. The machine's clock is driven here, period by period.
//
//   zarn-wave [options] list
//   zarn-wave [options] play <in.wav> <out.wav>
// Options: --wave-flags N (default 2: stereo pairs; 4 adds WaveRT, 8 mono,
// 0 whole groups), --output N and --input N (device numbers, default 0),
// --channels N (inputs and outputs of the interface, default 8).
// --machine FILE boots the machine the description names instead (its PCI
// video cards with their driver, loaded by Plug and Play); --capture FILE
// then writes what the first card's outputs 1-2 played as a 24-bit WAV.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/wave/interface/AudioBoss.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/bus/Buses.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/hal.h"
#include "platform/ks/portcls.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/wdm/Machine.h"
#include "platform/winmm/wave.h"

namespace {

using interface_testing::TestAudioUnit;

struct Options {
  uint32_t waveFlags = 2;
  uint32_t output = 0;
  uint32_t input = 0;
  uint32_t channels = 8;
  std::string machine;
  std::string capture;
  std::vector<std::string> rest;
};

// How the clock moves: the interface machine settles its kernel; a machine
// with PCI cards lets the cards follow each millisecond.
std::function<void(platform::Ticks)> gAdvance = [](platform::Ticks t) { platform::wdm::AdvanceAndSettle(t); };

int Usage() {
  std::fprintf(stderr,
               "usage: zarn-wave [--wave-flags N] [--channels N] [--output N] [--input N] list\n"
               "       zarn-wave [options] play <in.wav> <out.wav>\n"
               "       zarn-wave --machine FILE [--capture FILE] [--output N] [--input N] list|play ...\n");
  return 2;
}

bool Number(const char* text, uint32_t* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno || !end || *end || end == text || v > 0xFFFF) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

struct Wave {
  WAVEFORMATEX format{};
  std::vector<uint8_t> data;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// PCM .wav (plain or extensible), 16 or 32 bits.
bool ReadWave(const std::string& path, Wave* wave, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return *error = "cannot open " + path, false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return *error = path + " is not a RIFF WAVE file", false;
  bool haveFormat = false, haveData = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Le32(&bytes[at + 4]);
    if (size > bytes.size() - at - 8) return *error = path + ": a chunk runs past the end", false;
    const uint8_t* body = &bytes[at + 8];
    if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
      wave->format.wFormatTag = Le16(body);
      wave->format.nChannels = Le16(body + 2);
      wave->format.nSamplesPerSec = Le32(body + 4);
      wave->format.nAvgBytesPerSec = Le32(body + 8);
      wave->format.nBlockAlign = Le16(body + 12);
      wave->format.wBitsPerSample = Le16(body + 14);
      if (wave->format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && size >= 40) {
        if (std::memcmp(body + 24, &KSDATAFORMAT_SUBTYPE_PCM, sizeof(GUID)))
          return *error = path + ": not PCM", false;
        wave->format.wFormatTag = WAVE_FORMAT_PCM;
      }
      haveFormat = true;
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      wave->data.assign(body, body + size);
      haveData = true;
    }
    at += 8 + size + (size & 1);
  }
  if (!haveFormat || !haveData) return *error = path + ": no format or no data", false;
  if (wave->format.wFormatTag != WAVE_FORMAT_PCM) return *error = path + ": not PCM", false;
  return true;
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// Written to a temporary name and renamed, so a failed write keeps the old
// file.
bool WriteWave(const std::string& path, const WAVEFORMATEX& format, const std::vector<uint8_t>& data,
               std::string* error) {
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(&out, static_cast<uint32_t>(36 + data.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(&out, 16);
  Put16(&out, WAVE_FORMAT_PCM);
  Put16(&out, format.nChannels);
  Put32(&out, format.nSamplesPerSec);
  Put32(&out, format.nSamplesPerSec * format.nBlockAlign);
  Put16(&out, format.nBlockAlign);
  Put16(&out, format.wBitsPerSample);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(&out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
      std::remove(temporary.c_str());
      return *error = "cannot write " + path + " (the old file is kept)", false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return *error = "cannot write " + path + " (the old file is kept)", false;
  }
  return true;
}

constexpr size_t kNoSound = SIZE_MAX;

// The first frame with a sample the interface carries that is not zero.
size_t FirstSoundFrame(const std::vector<uint8_t>& data, const WAVEFORMATEX& format) {
  const size_t bytes = format.wBitsPerSample / 8;
  const size_t skipped = bytes == 4 ? 1 : 0;  // the byte below 24 bits
  for (size_t at = 0; at + bytes <= data.size(); at += bytes)
    for (size_t b = skipped; b < bytes; ++b)
      if (data[at + b]) return at / format.nBlockAlign;
  return kNoSound;
}

class SimulatedMachine {
 public:
  bool Boot(const Options& options, std::string* error) {
    platform::Clock::SetManual(true);
    TestAudioUnit::Options unit;
    unit.inputs = unit.outputs = options.channels;
    unit.inputGroups = unit.outputGroups = {{options.channels, u"Analog"}};
    unit.loopback = true;
    unit.periodRate = 48000;
    TestAudioUnit::sNextOptions = unit;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    if (!fMachine->Loaded()) return *error = "the interface driver did not load", false;
    const DWORD flags = options.waveFlags;
    platform::RegistryCreateKey(DriverHoster::kWaveServiceKey);
    platform::RegistrySetValue(DriverHoster::kWaveServiceKey, u"WAVE_FLAGS", REG_DWORD, &flags, sizeof(flags));
    StatusBlock status{};
    static char model;
    DriverHoster::Instance(&status)->AddDevice(reinterpret_cast<Driver*>(&model), 0x5A524E0000000001ull, 12);
    platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TestAudioUnit::Live().empty() || !TestAudioUnit::Live()[0]->IsConnected()) {
      if (std::chrono::steady_clock::now() > until) return *error = "the test interface did not connect", false;
      platform::wdm::SettleKernel();
      std::this_thread::yield();
    }
    // The interface at 48 kHz, saved as its preference: the driver loads
    // its stored preferences again when arrivals settle, and one that
    // settles between the set and the save brings the stored rate back.
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
      DriverHoster::Instance(&status)->SetSampleRate(&status, 48000);
      DriverHoster::Instance(&status)->SaveDriverPrefs(&status);
      platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
      held = DriverHoster::Instance(&status)->GetSampleRate(&status) == 48000;
    }
    if (!held) return *error = "the interface did not take 48000 Hz", false;
    fMachine->Machine().RegisterDriver(u"ZFWAWave64", &wave::ZFWAWaveDriverEntry);
    if (!NT_SUCCESS(fMachine->Machine().AddRootDevice(u"ZFWAWave64", {u"ZarnFWAudio64\\zfwawave64"}, &fPdo)))
      return *error = "the wave driver did not start", false;
    return true;
  }
  ~SimulatedMachine() {
    if (fPdo) fMachine->Machine().RemoveDevice(fPdo);
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

 private:
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  PDEVICE_OBJECT fPdo = nullptr;
};

// A machine from a description: its PCI video cards on the PCI Express bus
// with the video driver, which Plug and Play loads for them.
class DescribedMachine {
 public:
  bool Boot(const std::string& path, std::string* error) {
    hardware::MachineDescription description;
    if (!hardware::MachineDescription::Load(path, &description, error)) return false;
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    pcivideo::InstallPCIVideoDriver(*fMachine);
    if (!NT_SUCCESS(fBuses->Start())) return *error = "the buses did not start", false;
    for (uint32_t slot : fHardware.Apply(description))
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot)); card && !fCard)
        fCard = card;
    Step(50 * platform::kTicksPerMillisecond);
    if (!fCard) return *error = path + " names no pcivideo card", false;
    if (pcivideo::StartedCards().empty()) return *error = "ZARNPCIVideo did not start the card", false;
    gAdvance = [this](platform::Ticks t) { Step(t); };
    // The card answers the driver's commands at the machine's now: while
    // the program waits in a wave call, the card is let follow.
    fSettler = std::thread([this] {
      while (!fStop) {
        {
          std::lock_guard<std::mutex> hold(fLock);
          fBuses->SettlePci();
          platform::wdm::SettleInterrupts();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    return true;
  }
  void Step(platform::Ticks ticks) {
    for (platform::Ticks done = 0; done < ticks; done += platform::kTicksPerMillisecond) {
      std::lock_guard<std::mutex> hold(fLock);
      platform::Clock::AdvanceMs(1);
      fBuses->SettlePci();
      platform::wdm::SettleKernel();
    }
  }
  bool WriteCapture(const std::string& path) const { return fCard && fCard->WriteOutputWav(path, 0, 1); }
  ~DescribedMachine() {
    fStop = true;
    if (fSettler.joinable()) fSettler.join();
    gAdvance = [](platform::Ticks t) { platform::wdm::AdvanceAndSettle(t); };
    fBuses.reset();
    fMachine.reset();
  }

 private:
  hardware::Hardware fHardware;
  std::unique_ptr<platform::wdm::Machine> fMachine;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::mutex fLock;
  std::atomic<bool> fStop{false};
  std::thread fSettler;
};

// The kind of each endpoint of a direction, in the order the wave devices
// list them (the subdevices with an interface of the direction's category).
std::vector<const char*> Kinds(bool capture) {
  const std::u16string category = capture ? u"{65e8773d-8f56-11d0-a3b9-00a0c9223196}"
                                          : u"{65e8773e-8f56-11d0-a3b9-00a0c9223196}";
  std::vector<const char*> kinds;
  for (const auto& s : platform::ks::Subdevices()) {
    for (std::u16string link : s.interfaceLinks) {
      for (char16_t& c : link)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (link.find(category) == std::u16string::npos) continue;
      PVOID port = nullptr;
      const bool rt = s.port && NT_SUCCESS(s.port->QueryInterface(IID_IPortWaveRT, &port)) && port;
      if (port) static_cast<PUNKNOWN>(port)->Release();
      kinds.push_back(rt ? "WaveRT" : "WaveCyclic");
      break;
    }
  }
  return kinds;
}

int List() {
  const UINT outputs = waveOutGetNumDevs(), inputs = waveInGetNumDevs();
  const std::vector<const char*> outKinds = Kinds(false), inKinds = Kinds(true);
  for (UINT n = 0; n < outputs; ++n) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(n, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
      std::printf("output %u: %s (%s)\n", n, Narrow(caps.szPname).c_str(), n < outKinds.size() ? outKinds[n] : "?");
  }
  for (UINT n = 0; n < inputs; ++n) {
    WAVEINCAPSW caps{};
    if (waveInGetDevCapsW(n, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
      std::printf("input %u: %s (%s)\n", n, Narrow(caps.szPname).c_str(), n < inKinds.size() ? inKinds[n] : "?");
  }
  return 0;
}

// What an endpoint takes, for the message when it refuses a file: the
// channel counts it accepts as 16-bit PCM at 48000 Hz (32 bits go as well).
std::string Takes(bool capture, UINT device) {
  std::string counts;
  for (WORD channels = 1; channels <= 64; ++channels) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = 48000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(channels * 2);
    f.nAvgBytesPerSec = 48000 * f.nBlockAlign;
    const MMRESULT r = capture ? waveInOpen(nullptr, device, &f, 0, 0, WAVE_FORMAT_QUERY)
                               : waveOutOpen(nullptr, device, &f, 0, 0, WAVE_FORMAT_QUERY);
    if (r == MMSYSERR_NOERROR) counts += (counts.empty() ? "" : " or ") + std::to_string(channels);
  }
  if (counts.empty()) return "it is not there (see zarn-wave list)";
  return "it takes " + counts + " channel(s) of 16- or 32-bit PCM at 48000 Hz";
}

int Play(const Options& options, const std::string& from, const std::string& to) {
  Wave in;
  std::string error;
  if (!ReadWave(from, &in, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  HWAVEOUT out = nullptr;
  HWAVEIN rec = nullptr;
  MMRESULT r = waveOutOpen(&out, options.output, &in.format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR)
    return std::fprintf(stderr, "zarn-wave: output %u refuses %s (%u channels, %u bits, %u Hz): %s\n", options.output,
                        from.c_str(), in.format.nChannels, in.format.wBitsPerSample,
                        static_cast<unsigned>(in.format.nSamplesPerSec), Takes(false, options.output).c_str()),
           1;
  r = waveInOpen(&rec, options.input, &in.format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) {
    waveOutClose(out);
    return std::fprintf(stderr, "zarn-wave: input %u refuses the file's format: %s\n", options.input,
                        Takes(true, options.input).c_str()),
           1;
  }
  const uint32_t periodFrames = 512, block = in.format.nBlockAlign;
  const uint32_t frames = static_cast<uint32_t>(in.data.size() / block);
  // The recording is as long as the file plus the loop's delay.
  const uint32_t periods = (frames + periodFrames - 1) / periodFrames + 4;
  std::vector<uint8_t> recording(static_cast<size_t>(periods) * periodFrames * block);
  std::vector<WAVEHDR> inHeaders(periods);
  for (uint32_t n = 0; n < periods; ++n) {
    inHeaders[n].lpData = reinterpret_cast<LPSTR>(recording.data()) + static_cast<size_t>(n) * periodFrames * block;
    inHeaders[n].dwBufferLength = periodFrames * block;
    waveInPrepareHeader(rec, &inHeaders[n], sizeof(WAVEHDR));
    waveInAddBuffer(rec, &inHeaders[n], sizeof(WAVEHDR));
  }
  WAVEHDR outHeader{};
  outHeader.lpData = reinterpret_cast<LPSTR>(in.data.data());
  outHeader.dwBufferLength = frames * block;
  waveOutPrepareHeader(out, &outHeader, sizeof(WAVEHDR));
  waveInStart(rec);
  waveOutWrite(out, &outHeader, sizeof(WAVEHDR));
  const platform::Ticks step = periodFrames * platform::kTicksPerSecond / 48000 + 1;
  bool ok = true;
  for (uint32_t p = 1; p <= periods && ok; ++p) {
    gAdvance(step);
    ok = platform::winmm::WaveWaitServed(rec, p - 1, 10000);
    platform::winmm::WaveWaitServed(out, p - 1, 10000);
  }
  waveInStop(rec);
  waveInReset(rec);
  waveOutReset(out);
  waveInClose(rec);
  waveOutClose(out);
  if (!ok) return std::fprintf(stderr, "zarn-wave: the recording stalled\n"), 1;
  // The loop's delay: how much later the recording's first sound comes than
  // the file's (the interface carries 24 bits, so a 32-bit sample counts by
  // its upper three bytes). A silent file has no delay to find.
  const size_t played = FirstSoundFrame(in.data, in.format);
  const size_t heard = FirstSoundFrame(recording, in.format);
  size_t start = 0;
  if (played != kNoSound && heard != kNoSound && heard > played) start = (heard - played) * block;
  const size_t length = std::min<size_t>(in.data.size(), recording.size() - start);
  std::vector<uint8_t> data(recording.begin() + static_cast<long>(start),
                            recording.begin() + static_cast<long>(start + length));
  if (!WriteWave(to, in.format, data, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  std::printf("played %u frames into output %u, recorded input %u into %s (delay %zu frames)\n", frames,
              options.output, options.input, to.c_str(), start / block);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    uint32_t* target = a == "--wave-flags" ? &options.waveFlags
                       : a == "--output"   ? &options.output
                       : a == "--input"    ? &options.input
                       : a == "--channels" ? &options.channels
                                           : nullptr;
    if (a == "--machine" || a == "--capture") {
      if (i + 1 >= argc) return Usage();
      (a == "--machine" ? options.machine : options.capture) = argv[++i];
    } else if (target) {
      if (i + 1 >= argc || !Number(argv[++i], target)) return Usage();
    } else {
      options.rest.push_back(a);
    }
  }
  if (options.rest.empty() || options.channels == 0 || options.channels > 64) return Usage();
  if (!options.machine.empty()) {
    DescribedMachine described;
    std::string error;
    if (!described.Boot(options.machine, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
    int result;
    if (options.rest[0] == "list" && options.rest.size() == 1) result = List();
    else if (options.rest[0] == "play" && options.rest.size() == 3) result = Play(options, options.rest[1], options.rest[2]);
    else return Usage();
    if (result == 0 && !options.capture.empty() && !described.WriteCapture(options.capture))
      return std::fprintf(stderr, "zarn-wave: cannot write %s\n", options.capture.c_str()), 1;
    return result;
  }
  SimulatedMachine machine;
  std::string error;
  if (!machine.Boot(options, &error)) return std::fprintf(stderr, "zarn-wave: %s\n", error.c_str()), 1;
  if (options.rest[0] == "list" && options.rest.size() == 1) return List();
  if (options.rest[0] == "play" && options.rest.size() == 3) return Play(options, options.rest[1], options.rest[2]);
  return Usage();
}
