// The rows of the device page per interface model. Row r is label 1200 + r
// and combo 1100 + r; after the model's own rows come the interface's
// model-specific options, as many as the driver names and the page holds.
#include "clientapi/fw/InterfaceOperations.h"
#include "consoles/audio-console/DeviceTab.h"

namespace audioconsole {

void DeviceTab::AddRow(ZarnMenu& menu, int& rows) {
  // The largest layouts fill every row: what would follow has no control.
  if (rows >= kRows) return;
  const int r = rows++;
  menu.Fill(static_cast<uint32_t>(device), 0, token, &labels[r], &combos[r], static_cast<uint32_t>(kFirstCombo + r));
  menus.push_back(&menu);
}

void DeviceTab::AddBankRow(BankMenu& menu, uint32_t bank, uint8_t isOutput, int& rows) {
  menu.SetBank(bank, isOutput);
  AddRow(menu, rows);
}

void DeviceTab::AddItemRow(GenericItemMenu& menu, uint32_t item, const char16_t* label, int& rows) {
  if (rows >= kRows) return;
  const int r = rows++;
  menu.FillItem(static_cast<uint32_t>(device), 0, token, &labels[r], &combos[r],
                static_cast<uint32_t>(kFirstCombo + r), item);
  menus.push_back(&menu);
  labels[r].SetWindowText(label);
}

void DeviceTab::BuildRows() {
  menus.clear();
  int rows = 0;
  PageCall rateCall(__LINE__);
  const uint32_t rate = zarnfw::GetSampleRate(rateCall.Status());
  rateCall.Check();
  switch (model) {
    case 0:
    case 1:
      AddRow(opticalSource, rows);
      AddRow(opticalDest, rows);
      AddRow(monitorInput, rows);
      break;
    case 2:
    case 3:
    case 4:
    case 8:
    case 9:
      AddRow(opticalSource, rows);
      AddRow(opticalDest, rows);
      AddRow(phonesAssign, rows);
      break;
    case 6:
    case 21:
      AddRow(phonesAssign, rows);
      break;
    case 7:
      AddRow(phonesAssign, rows);
      AddRow(mainsOutsVolume, rows);
      break;
    case 10:
    case 11:
      BuildQuivenRows(rows, rate);
      break;
    case 12:
    case 15:
    case 18:
    case 24:
      BuildTavrikmk3Rows(rows, rate);
      break;
    case 13:
    case 20:
      BuildVuvuzara3Rows(rows, rate);
      break;
    case 14:
    case 16:
      BuildZudovaDu3Rows(rows, rate);
      break;
    case 22:
      BuildPlenn16Rows(rows, rate);
      break;
    default:
      AddRow(opticalSource, rows);
      AddRow(opticalDest, rows);
      break;
  }
  // The page holds six option menus and thirteen rows: options past either
  // are not shown.
  for (int n = 0; n < kOptionMenus && rows + n < kRows; ++n) {
    WCHAR name[256] = {};
    PageCall call(__LINE__);
    const uint32_t found = zarnfw::GetNthOptionName(call.Status(), device, static_cast<uint32_t>(n), name, 255);
    call.Check();
    if (found == 0) break;
    options[n].option = static_cast<uint32_t>(n);
    const int r = rows + n;
    options[n].Fill(static_cast<uint32_t>(device), 0, token, &labels[r], &combos[r],
                    static_cast<uint32_t>(kFirstCombo + r));
    menus.push_back(&options[n]);
  }
}

void DeviceTab::BuildQuivenRows(int& rows, uint32_t rate) {
  PageCall videoCall(__LINE__);
  const uint32_t video = zarnfw::HasVideoSync(videoCall.Status(), device);
  videoCall.Check();
  if (rate < 176400) {
    AddRow(phonesAssign, rows);
    for (uint32_t bank = 0; bank < 3; ++bank) {
      AddBankRow(banks[2 * bank], bank, 0, rows);
      AddBankRow(banks[2 * bank + 1], bank, 1, rows);
    }
    if (video == 0) {
      AddBankRow(banks[6], 3, 0, rows);
      AddBankRow(banks[7], 3, 1, rows);
    }
    AddRow(src, rows);
    AddRow(addAudioDelay, rows);
    AddRow(pMeters, rows);
    if (rate >= 88200) AddRow(wordOut, rows);
  } else {
    AddRow(src, rows);
    AddRow(addAudioDelay, rows);
    AddRow(pMeters, rows);
    AddRow(wordOut, rows);
  }
  PageCall syncCall(__LINE__);
  const uint32_t sync = zarnfw::GetSyncAudioToVideo(syncCall.Status(), device);
  syncCall.Check();
  syncCheck.SetCheck(sync ? BST_CHECKED : BST_UNCHECKED);
  ShowControl(&syncCheck);
}

void DeviceTab::BuildTavrikmk3Rows(int& rows, uint32_t rate) {
  AddItemRow(genericItems[2], 2, u"Phones Assign:", rows);
  if (rate < 176000) {
    AddBankRow(opticalBanks[0], 1, 0, rows);
    AddBankRow(opticalBanks[1], 1, 1, rows);
    AddBankRow(opticalBanks[2], 2, 0, rows);
    AddBankRow(opticalBanks[3], 2, 1, rows);
  }
  AddItemRow(genericItems[0], 0, u"Main Out Assign:", rows);
  AddItemRow(genericItems[1], 1, u"Return Assign:", rows);
  if (rate > 48000) AddRow(wordOut, rows);
}

void DeviceTab::BuildVuvuzara3Rows(int& rows, uint32_t rate) {
  AddItemRow(genericItems[2], 2, u"Phones Assign:", rows);
  if (rate < 176000) {
    AddBankRow(opticalBanks[0], 1, 0, rows);
    AddBankRow(opticalBanks[1], 1, 1, rows);
    AddBankRow(opticalBanks[2], 2, 0, rows);
    AddBankRow(opticalBanks[3], 2, 1, rows);
  }
  AddItemRow(genericItems[0], 0, u"Main Out Assign:", rows);
  AddItemRow(genericItems[1], 1, u"Return Assign:", rows);
  if (rate < 176000) {
    AddItemRow(genericItems[3], 3, u"Programmable Meters:", rows);
    AddRow(src, rows);
  }
  if (rate > 48000) AddRow(wordOut, rows);
}

void DeviceTab::BuildZudovaDu3Rows(int& rows, uint32_t) {
  AddItemRow(genericItems[2], 2, u"Phones Assign:", rows);
  AddItemRow(genericItems[0], 0, u"Main Out Assign:", rows);
  AddItemRow(genericItems[1], 1, u"Return Assign:", rows);
}

void DeviceTab::BuildPlenn16Rows(int& rows, uint32_t rate) {
  AddItemRow(genericItems[2], 2, u"Phones Assign:", rows);
  if (rate < 176000) {
    AddBankRow(opticalBanks[0], 1, 0, rows);
    AddBankRow(opticalBanks[1], 1, 1, rows);
  }
  AddItemRow(genericItems[0], 0, u"Main Out Assign:", rows);
  AddItemRow(genericItems[1], 1, u"Return Assign:", rows);
}

}  // namespace audioconsole
