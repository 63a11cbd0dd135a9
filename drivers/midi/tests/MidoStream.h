// The mido script of the MIDI drivers' tests that reads a MIDI line: the
// installed mido keeps no running status and resets on a real-time byte
// inside a message, both of which a line carries, so the bytes are cut
// into messages as a receiver does (running status; real-time bytes taken
// out where they stand) and each is built, checked and printed by mido.
// Answers one line per byte string: the messages' hex, joined by '|'. A
// message mido refuses (a status byte inside SysEx, a wrong length) fails
// the script.
#pragma once

namespace miditest {

inline constexpr char kMidoStream[] = R"(  msgs=[]
  st=0
  cur=[]
  need=0
  sx=None
  for b in raw:
    if b>=0xF8:
      msgs.append(mido.Message.from_bytes([b]))
    elif sx is not None:
      if b==0xF7:
        msgs.append(mido.Message.from_bytes([0xF0]+sx+[0xF7]))
        sx=None
      else:
        sx.append(b)
    elif b==0xF0:
      sx=[]
      st=0
    elif b>=0x80:
      st=b
      cur=[b]
      need=mido.messages.specs.SPEC_BY_STATUS[b]['length']
    elif st:
      if len(cur)==need:
        cur=[st]
      cur.append(b)
      if len(cur)==need:
        msgs.append(mido.Message.from_bytes(cur))
  out.write('|'.join(m.hex() for m in msgs)+'\n')
)";

}  // namespace miditest
