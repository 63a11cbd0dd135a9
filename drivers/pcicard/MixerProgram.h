// The card mixer's DSP program: built from the mixer model as a list of
// program nodes, scheduled into execute packets and written into the
// program buffer, closed by the words that hand the DSP back to its frame
// loop.
#pragma once

#include <cstdint>

namespace sl {

class DspInstruction;
class MixerModel;

// The program buffer: 10240 bytes.
inline constexpr uint32_t kProgramWords = 2560;
inline constexpr uint32_t kClosingWords[3] = {0x001C00E2, 0x079803E2, 0x00008000};

// The word offset and base register (12, 13 or 14) of a voice's gain load.
void VoiceLoadAddress(uint32_t voice, uint8_t* baseRegister, int8_t* offset);

// Builds, schedules and writes the program of the model into `buffer`
// (`capacity` words). Answers the words written, or 0 when the program
// does not fit with its closing words: then nothing usable was written
// and the caller keeps the program the DSP runs. `listing`, when given
// (capacity entries), receives the node behind each word (null for
// fillers and the closing words), for the assembly listing.
uint32_t BuildAndSchedule(MixerModel& model, uint32_t* buffer, uint32_t capacity = kProgramWords,
                          const DspInstruction** listing = nullptr);

}  // namespace sl
