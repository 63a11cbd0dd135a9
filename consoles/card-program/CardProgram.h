// The card's programs on the simulated machine: a console attaches to the
// machine that serves the machine root (zarn-machine serve) or boots one of
// its own with the card driver and the card behind its bridge, waits for
// the breakout boxes to attach, runs and takes its machine down again.
#pragma once

#include <functional>

namespace hardware {
struct MachineDescription;
}

namespace card_program {

// The machine a card program boots when none is given: the card behind its
// bridge with a Pyrrin and a Trosk on its links.
extern const char* const kDefaultMachine;

// Runs `run` on the serving machine, or on a machine of its own booted from
// `description`; `name` starts each line the program says. Answers run's
// result, or 1 when the machine could not start or stopped under it.
int RunOnCardMachine(const char* name, const hardware::MachineDescription& description,
                     const std::function<int()>& run);

}  // namespace card_program
