#include "drivers/midi/port/MidiFilter.h"

namespace {

constexpr ULONG kUnlimited = static_cast<ULONG>(-1);

KSDATARANGE_MUSIC gMidiRange = {
    {sizeof(KSDATARANGE_MUSIC), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI,
     KSDATAFORMAT_SPECIFIER_NONE},
    KSMUSIC_TECHNOLOGY_PORT,
    0,
    0,
    0xFFFFFFFF};
KSDATARANGE gBridgeRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI_BUS,
                            KSDATAFORMAT_SPECIFIER_NONE};
PKSDATARANGE gMidiRanges[] = {reinterpret_cast<PKSDATARANGE>(&gMidiRange)};
PKSDATARANGE gBridgeRanges[] = {&gBridgeRange};

PCPIN_DESCRIPTOR Pin(ULONG instances, bool stream, KSPIN_DATAFLOW flow) {
  PCPIN_DESCRIPTOR pin{};
  pin.MaxGlobalInstanceCount = stream ? instances : 0;
  pin.MaxFilterInstanceCount = stream ? instances : 0;
  pin.KsPinDescriptor.DataRangesCount = 1;
  pin.KsPinDescriptor.DataRanges = stream ? gMidiRanges : gBridgeRanges;
  pin.KsPinDescriptor.DataFlow = flow;
  pin.KsPinDescriptor.Communication = stream ? KSPIN_COMMUNICATION_SINK : KSPIN_COMMUNICATION_NONE;
  pin.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
  pin.KsPinDescriptor.Name = stream ? &KSAUDFNAME_MIDI : nullptr;
  return pin;
}

const PCNODE_DESCRIPTOR gNodes[] = {{0, nullptr, &KSNODETYPE_SYNTHESIZER, nullptr},
                                    {0, nullptr, &KSNODETYPE_SYNTHESIZER, nullptr}};
const PCCONNECTION_DESCRIPTOR gConnections[] = {
    {PCFILTER_NODE, 0, 0, 1}, {0, 0, PCFILTER_NODE, 1}, {PCFILTER_NODE, 2, 1, 1}, {1, 0, PCFILTER_NODE, 3}};

struct Filter {
  PCPIN_DESCRIPTOR pins[4];
  PCFILTER_DESCRIPTOR descriptor;
};

Filter Make(bool capture, ULONG renderInstances) {
  Filter f{};
  const ULONG render = renderInstances ? renderInstances : kUnlimited;
  f.pins[0] = Pin(render, true, KSPIN_DATAFLOW_IN);
  f.pins[1] = Pin(0, false, KSPIN_DATAFLOW_OUT);
  f.pins[2] = Pin(0, false, KSPIN_DATAFLOW_IN);
  f.pins[3] = Pin(kUnlimited, true, KSPIN_DATAFLOW_OUT);
  f.descriptor.PinSize = sizeof(PCPIN_DESCRIPTOR);
  f.descriptor.PinCount = capture ? 4 : 2;
  f.descriptor.NodeSize = sizeof(PCNODE_DESCRIPTOR);
  f.descriptor.NodeCount = 2;
  f.descriptor.Nodes = gNodes;
  f.descriptor.ConnectionCount = capture ? 4 : 1;
  f.descriptor.Connections = gConnections;
  return f;
}

}  // namespace

PPCFILTER_DESCRIPTOR MidiFilterDescriptor(bool capture, ULONG renderInstances) {
  // Four shapes, made once; the port class only reads them.
  static Filter shapes[2][2] = {{Make(false, 0), Make(true, 0)}, {Make(false, 1), Make(true, 1)}};
  Filter& f = shapes[renderInstances == 1 ? 1 : 0][capture ? 1 : 0];
  f.descriptor.Pins = f.pins;
  return &f.descriptor;
}
