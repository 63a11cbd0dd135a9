// The option menus of the device page's rows, one per kind of setting.
// Listed menus number their entries by position; PhonesAssignMenu and
// GenericItemMenu keep the driver value of each entry.
#pragma once

#include <cstdint>
#include <vector>

#include "consoles/audio-console/ZarnMenu.h"

namespace audioconsole {

#define AUDIOCONSOLE_MENU(Name)                                                                                  \
  class Name : public ZarnMenu {                                                                                 \
   public:                                                                                                       \
    void Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,       \
              uint32_t controlId) override;                                                                      \
    bool Apply(uint32_t controlId) override;                                                                     \
  };

AUDIOCONSOLE_MENU(OpticalSourceMenu)
AUDIOCONSOLE_MENU(OpticalDestMenu)
AUDIOCONSOLE_MENU(MainsOutsVolumeAssignMenu)
AUDIOCONSOLE_MENU(PhonesAssignMenu)
AUDIOCONSOLE_MENU(SRCMenu)
AUDIOCONSOLE_MENU(PMetersMenu)
AUDIOCONSOLE_MENU(AddAudioDelayMenu)
AUDIOCONSOLE_MENU(WordOutMenu)

#undef AUDIOCONSOLE_MENU

// The interface's model-specific option number `option` (0-5).
class NthOptionMenu : public ZarnMenu {
 public:
  void Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
            uint32_t controlId) override;
  bool Apply(uint32_t controlId) override;

  uint32_t option = 0;
};

// The mode of one bank (0 analog, 1 AES/EBU, 2 ADAT, 3 SDI) in one
// direction (isOutput 1 output, 0 input).
class BankMenu : public ZarnMenu {
 public:
  void Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
            uint32_t controlId) override;
  bool Apply(uint32_t controlId) override;
  virtual void SetBank(uint32_t bank, uint8_t isOutput);

  uint32_t bank = 0;
  uint8_t isOutput = 0;

 protected:
  // Lists the bank's modes under `label`.
  void FillBank(const char16_t* label);
};

// The optical banks A (1) and B (2) of the Tavrikmk3 family.
class BankMenuTavrikmk3 : public BankMenu {
 public:
  void Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
            uint32_t controlId) override;
};

// One model-specific item (0 main out assignment, 1 return assignment, 2
// phones assignment, 3 programmable meters); the page labels the row.
class GenericItemMenu : public ZarnMenu {
 public:
  void FillItem(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
                uint32_t controlId, uint32_t item);
  bool Apply(uint32_t controlId) override;

  uint32_t item = 0;
};

// The monitored input pair or single input of the interface, or none.
class MonitorInputMenu : public ZarnMenu {
 public:
  void Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
            uint32_t controlId) override;
  bool Apply(uint32_t controlId) override;
  // The channel codes of this interface's inputs that it can monitor, in
  // the driver's input order.
  std::vector<uint32_t> CollectMonitorInputs();
};

// The clock source of one interface that does not give the master clock:
// "Master Clock Source" (it follows the master) or one of its own sources
// that is not always available. The entries' values are clock codes.
class SlaveClockAssignMenu : public ZarnMenu {
 public:
  void Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
            uint32_t controlId) override;
  bool Apply(uint32_t controlId) override;
};

}  // namespace audioconsole
