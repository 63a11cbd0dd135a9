// Which simulated units hang on which bus. A machine description is a small
// text file, one unit a line:
//
//   # comment
//   <family> <name> key=value ...
//
// family is "firewire", "usb" or "pcie"; values are decimal or 0x-hex.
// Keys: product (all families: FireWire unit-directory software version,
// USB idProduct, PCI Express subsystem id), unique (64-bit identity: the
// FireWire EUI-64, the USB serial, the PCI Express serial), vendor
// (FireWire: 24-bit vendor id; USB: idVendor; PCI Express: vendor id),
// model (FireWire model id), specifier (FireWire unit specifier id),
// device (PCI Express device id), release (USB bcdDevice; see below), firmware
// (FireWire: the 24-bit firmware version of unit-directory key 0x17),
// drift (FireWire and USB: the sample clock's drift in parts per million, signed,
// decimals allowed), sources (FireWire, USB and pcivideo cards: the signal sources of the inputs,
// comma-separated words), timecode (FireWire: the signal at the unit's
// timecode input, "ltc:<24|25|30>", sent as edge words by the models whose
// frames carry them), mixer (FireWire products 21, 23, 25 and 27, USB
// products 48, 53, 55, 57 and 71, PCI Express product 71, the product
// given first: 1 gives the unit its effects mixer, 0 leaves a bare unit), video
// (FireWire products 20 and 36: 1 makes the line a video interface's
// node, its three unit directories three units on the bus), pedal
// (FireWire: the foot pedal pressed and released on the machine clock,
// "<down s>:<up s>[,<down s>:<up s>...]" in seconds from the unit's making,
// decimals allowed, each press released after it went down), deck
// (FireWire video nodes and pcivideo cards: a 9-pin tape deck on the
// RS-422 port, "9pin[:hh:mm:ss:ff]" parked at that timecode at 25 frames
// per second, a ';' before the frames for 29.97 drop-frame, then ":notape"
// for a deck without a tape and ":local" for one in local mode; see
// hardware/decks), picture (FireWire video nodes: the signal at the video
// input, "dv:<file>" for a DV file's frames in turn), record (FireWire
// video nodes: the file every frame the node's playback took whole is
// appended to, as the node took it: a header quadlet and the frame's
// video blocks; a path without spaces), faults (FireWire video nodes:
// "stall:<frame>:<ms>" pulls the cable at the input before the capture's
// frame for that long, "header:<frame>" damages that frame's start
// quadlet, comma-separated, each once). Missing keys take the
// defaults below.
//
// A USB audio interface of the interface driver (the first-generation
// products 48 to 87 and the second-generation products 3 and 4) carries its
// product number in bcdDevice as well as in idProduct, and the interface
// driver reads it from there: without a release key such a unit's release
// is its product. Every other USB unit's release is 0x0100 unless given.
//
// A usb line with a model key is an interface of the family behind the
// service host: model (its model code, 50 or 73), serial (32-bit) and
// firmware (the 32-bit version word at quadlet 0); its product defaults to
// the model's (0x132 for 50, 0x149 for 73), its serial to the low half of
// the unique id:
//
//   usb Pennaplex model=50 serial=0x00012345 firmware=0x150003
//
// USB products 0x201 to 0x205 are the multiport MIDI interfaces of
// hardware/usbmidi (0x201 the mask family, 0x202 to 0x204 the select
// family's AV, XT and Micro models, 0x205 the single family).
// A pcie line with product=pcivideo is a video card behind its bridge
// (two units): model (the id the card reports, 1 when not given),
// interrupt (level or latched, latched when not given), bridge (0 leaves
// the bridge out), firmware=update (the card starts its firmware updater
// loop: bit 8 of its identity word); each such card sits on a bus of its
// own (1, 2, ...):
//
//   pcie Sarvex product=pcivideo model=1
//
// Two pcie names make particular units: "PCI-KQR" the PCI audio card
// (device 3, 4 or 5; 4 when not given), "PCIBridge" the bridge in front of
// it; the card's boxes key names a breakout box per link (Pyrrin, Morvath,
// Trosk, Troskmk3, Halvek, or - for none):
//
//   pcie PCI-KQR device=4 boxes=Pyrrin,Trosk
//
// The card also takes timecode (the signal on its timecode input,
// "ltc:<24|25|30>[:<level>]", level 0 to 1 of full scale) and
// timecodeout (the WAV file its timecode generator's output is captured
// to, a path without spaces):
//
//   pcie PCI-KQR boxes=Pyrrin,Troskmk3 timecode=ltc:25 timecodeout=/tmp/ltc.wav
//
// Two more keys of the card wire and record its boxes: loopback names the
// links whose box has a cable from each output to the input of the same
// number (loopback=0 or loopback=0,2); capture=<link>:<file> has the box
// on that link write what its outputs played as a 24-bit WAV file when it
// is pulled or the machine stops (one key a link; the file name has no
// blanks):
//
//   pcie PCI-KQR device=4 boxes=Trosk loopback=0 capture=0:/tmp/outputs.wav
//
// A pcie line with product 71 is the interface on PCI Express (the
// Tavrikx; its firmware, drift, sources, timecode and mixer keys apply,
// after product).
//
// Without a file the machine gets the built-in default: one FireWire
// Tavrikmk3 (product 21, firmware 0x010400).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hardware/Unit.h"

namespace hardware {

// The vendor id our simulated units carry (a locally administered OUI).
constexpr uint32_t kSimulatedVendorId = 0x5A524E;
inline constexpr const char* kPciCardUnitName = "PCI-KQR";
inline constexpr const char* kPciBridgeUnitName = "PCIBridge";

struct UnitDescription {
  BusFamily family = BusFamily::kFireWire;
  std::string name;
  uint32_t product = 0;
  uint64_t unique = 0;  // 0: derived from the vendor and the line number
  uint32_t vendor = kSimulatedVendorId;
  uint32_t model = 0;      // 0: the product
  uint32_t specifier = 0;  // 0: the vendor
  uint32_t device = 0;     // 0: the product
  // 0: not given (the product for the interface driver's USB audio
  // interfaces, else 0x0100).
  uint32_t release = 0;
  uint32_t firmware = 0;
  uint32_t serial = 0;  // the service host's interfaces: 0 derives it from the unique id
  double drift = 0;  // ppm
  std::vector<std::string> sources;
  std::string timecode;  // empty: no timecode input
  std::string timecodeCapture;  // the PCI card's timecode output file, empty: none
  // The pedal's presses: (down, up) in seconds on the machine clock.
  std::vector<std::pair<double, double>> pedal;
  // The unit's effects mixer (its message port, meters and mix) runs.
  bool effectsMixer = false;
  // "mixer=0": an older DSP unit without its on-board mixer (the bare
  // frames of its product, as a stream bench drives them).
  bool noMixer = false;
  // The line is a video interface's node (three units).
  bool video = false;
  // "speed=s100|s200|s400|s800": the FireWire unit's link speed (the 1394
  // speed flags 1, 2, 4, 8); 0: as fast as the bus.
  uint32_t linkSpeed = 0;
  // The PCI card's breakout boxes, link by link ("-" for an empty link):
  // Pyrrin, Morvath, Trosk, Troskmk3 or Halvek.
  std::vector<std::string> boxes;
  // The links whose box loops its outputs back to its inputs, and the
  // capture file of a link's box.
  std::vector<uint32_t> loopbackLinks;
  std::vector<std::pair<uint32_t, std::string>> captures;
  // The line is a PCI video card (product=pcivideo), behind its bridge
  // unless bridge=0, on its own bus.
  bool pciVideo = false;
  // The deck on the video device's RS-422 port ("9pin[:<timecode>][:notape][:local]"),
  // empty: none.
  std::string deck;
  // A FireWire video node's video input (FwVideoNode::SetFrameSource),
  // and the file its playback output is recorded to
  // (FwVideoNode::SetRecordFile).
  std::string picture;
  std::string record;
  // Faults that come at a FireWire video node's input as its capture runs
  // (FwVideoNode::ParseInputFaults), empty: none.
  std::string faults;
  bool levelInterrupt = false;
  // A pcivideo card that starts its firmware updater loop.
  bool firmwareUpdate = false;
  bool bridge = true;
  uint32_t busNumber = 0;
};

class MachineDescription {
 public:
  std::vector<UnitDescription> units;

  // `effectsMixer`: the Tavrikmk3 runs its effects mixer (the programs);
  // without, a bare unit (the stream and bus tests).
  static MachineDescription Default(bool effectsMixer = false);
  // The main job's machine, the console's default: the Tavrikmk3 running
  // its effects mixer with sines on its first inputs (input 1 at 1 kHz
  // peaking at -12 dBFS; their levels swell slowly, each at its own pace,
  // so the meters move as with a player on each input), and a PCI card
  // behind its bridge.
  static MachineDescription MainJob();
  // Parses the text; false with `error` ("line N: ...") on the first bad
  // line, and nothing taken from the text then.
  static bool Parse(const std::string& text, MachineDescription* out, std::string* error);
  static bool Load(const std::string& path, MachineDescription* out, std::string* error);
  // The text Parse reads back.
  std::string Format() const;
};

// The unit a description line makes (a video node: its configuration
// unit).
std::shared_ptr<Unit> MakeUnit(const UnitDescription& description);
// Every unit a description line makes: one, or a video node's three.
std::vector<std::shared_ptr<Unit>> MakeUnits(const UnitDescription& description);

}  // namespace hardware
