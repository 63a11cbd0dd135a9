// The PCI audio console on the booted machine: the card driver on a
// simulated card behind its bridge with breakout boxes on its links, the
// console's main dialog on screen (headless), every driver call the real
// one, each case on an empty machine root (the driver keeps its
// preferences there). Helpers act as a user does: a click, a pause in which
// driver events arrive and the console's timer runs, a combo choice.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "consoles/pci-console/SLConsole.h"
#include "consoles/pci-console/WindowsSLGuiAdapter.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "platform/win32/testing/TestSupport.h"

class ConsoleCardFixture : public CardMachineFixture {
 protected:
  using Model = hardware::BreakoutBox::Model;

  void SetUp() override;
  void TearDown() override;

  // Boots the card with boxes on the given links and lets them attach.
  void BootWith(const std::vector<std::pair<uint32_t, Model>>& boxes);
  void BootWithBoxes(const std::vector<std::pair<uint32_t, std::shared_ptr<hardware::BreakoutBox>>>& boxes);
  // A box that describes itself: its banks hold `counts` channels, every one
  // present for input and output up to `present` channels.
  static std::shared_ptr<hardware::BreakoutBox> Nano(std::vector<uint8_t> counts, int present);

  // The main dialog and the console started on it (a failed start fails
  // the case); unless told otherwise, the panel read once more after the
  // sign-in's events.
  void OpenConsole(bool idle = true);
  // The same in per-channel rows: a fresh card has every bank uniform, so
  // the panel opens in bank mode.
  void OpenRouting();
  void CloseConsole();
  // The user pauses: pending driver events arrive and the console's timer
  // runs.
  void Idle();
  void Click(int id, bool on);
  // The user's pause on a console that runs as its program does: the
  // card's periods go on, the driver's events arrive and the dialog's
  // messages (its 500 ms timer among them) are dispatched.
  void Pause(int64_t milliseconds);
  // The user picks an item of a combo: the control shows it, then the
  // dialog hears of the choice.
  void Choose(int id, const std::string& text);
  // The driver of this card family answers feature 0 (per-output source
  // choice) as absent; from here on the console is told it is present.
  // Every other call still goes to the card.
  static void AnswerSourceRouting();
  // The driver's saved preferences (empty when it saved none) and the
  // settings record the card runs with now.
  static std::vector<uint8_t> SavedDriverSettings();
  static std::vector<uint8_t> LiveSettings();
  // A change of rate multiple waits for the links to settle on the machine
  // clock: the action runs here while another thread moves it.
  void WhileClockRuns(const std::function<void()>& action);

  SLConsole& Console() { return fAdapter->Console(); }
  std::vector<std::string> ComboTexts(int id) const { return ComboTexts(fDialog, id); }
  std::string Selected(int id) const { return Selected(fDialog, id); }
  std::string Text(int id) const { return Text(fDialog, id); }
  static std::vector<std::string> ComboTexts(HWND dialog, int id);
  static std::string Selected(HWND dialog, int id);
  static std::string Text(HWND dialog, int id);
  // The 1-based place of a text in a list, 0 when it is not there.
  static int IndexOf(const std::vector<std::string>& texts, const std::string& text);
  // A control's rectangle in panel coordinates.
  RECT Rect(int id);

  platform::testing::ScopedMachineRoot fRoot;
  // The card's PCI device id: 4 is of the second card class, 3 of the
  // first (which has no word clock output mode).
  uint16_t fCardDevice = 4;
  std::shared_ptr<hardware::PciKqrCard> fCard;
  HWND fDialog = nullptr;
  std::unique_ptr<WindowsSLGuiAdapter> fAdapter;
  SLMetrics fMetrics{};
};
