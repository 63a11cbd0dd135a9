#include "consoles/pci-console/WindowsSLGuiAdapter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "consoles/pci-console/ConsoleResources.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/codepages.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"

namespace {

using namespace pci_console;

// The lengths of SLMetrics in dialog units, in member order, and whether
// each is horizontal.
constexpr struct {
  int16_t units;
  bool horizontal;
} kMetricUnits[23] = {
    {376, true}, {86, false}, {4, true},  {88, false}, {13, true}, {2, true},  {8, false},  {16, false},
    {121, false}, {14, false}, {56, false}, {22, true}, {3, false}, {9, true},  {9, false}, {1, true},
    {3, false}, {32, true},  {20, true},  {103, false}, {25, true}, {7, false}, {76, false},
};

HKEY PreferenceRoot() {
  // Windows 6.0 and later keep the console's preferences per user.
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  const ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&version, VER_MAJORVERSION, mask) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::string PreferenceKey(uint32_t tag) {
  // The tag's four bytes in memory order (least significant first).
  const char name[5] = {static_cast<char>(tag & 0xFF), static_cast<char>((tag >> 8) & 0xFF),
                        static_cast<char>((tag >> 16) & 0xFF), static_cast<char>((tag >> 24) & 0xFF), '\0'};
  char key[96];
  std::snprintf(key, sizeof key, "Software\\Velmora\\KQS\\ConsolePrefs\\%s", name);
  return key;
}

// The file dialogs' filter, built once per process: the configuration
// files, then all files, double-terminated.
const std::string& SettingsFilter() {
  static const std::string filter = [] {
    std::string f = ConsoleString(18);
    f.push_back('\0');
    f += "*.KQR";
    f.push_back('\0');
    f += ConsoleString(19);
    f.push_back('\0');
    f += "*.*";
    f.push_back('\0');
    f.push_back('\0');
    return f;
  }();
  return filter;
}

// Asks for a settings file's name; empty when cancelled.
std::string AskForFile(HWND owner, bool save) {
  char file[260] = "";
  const std::string title = ConsoleString(save ? 16 : 17);
  OPENFILENAMEA record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = owner;
  record.lpstrFilter = SettingsFilter().c_str();
  record.nFilterIndex = 1;
  record.lpstrFile = file;
  record.nMaxFile = sizeof file;
  record.lpstrTitle = title.c_str();
  record.lpstrDefExt = "KQR";
  record.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_CREATEPROMPT);
  const BOOL chosen = save ? GetSaveFileNameA(&record) : GetOpenFileNameA(&record);
  return chosen ? std::string(file) : std::string();
}

}  // namespace

WindowsSLGuiAdapter::WindowsSLGuiAdapter(HINSTANCE instance) : fInstance(instance) { RegisterConsoleResources(); }

WindowsSLGuiAdapter::~WindowsSLGuiAdapter() = default;

HWND WindowsSLGuiAdapter::Control(int id) const { return fWindow ? GetDlgItem(fWindow, id) : nullptr; }

RECT WindowsSLGuiAdapter::ToDialog(const RECT& panelRect) const {
  POINT corners[2] = {{panelRect.left, panelRect.top}, {panelRect.right, panelRect.bottom}};
  MapWindowPoints(Control(kPanel), fWindow, corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void WindowsSLGuiAdapter::SetWindow(HWND window) {
  fWindow = window;
  if (HWND interrupts = GetDlgItem(window, kInterruptsCheck)) ShowWindow(interrupts, SW_HIDE);
}

void WindowsSLGuiAdapter::GetMetrics(SLMetrics* metrics) {
  int16_t* out = reinterpret_cast<int16_t*>(metrics);
  for (int i = 0; i < 23; ++i) {
    RECT r{0, 0, kMetricUnits[i].units, kMetricUnits[i].units};
    MapDialogRect(fWindow, &r);
    out[i] = static_cast<int16_t>(kMetricUnits[i].horizontal ? r.right : r.bottom);
  }
}

void WindowsSLGuiAdapter::ShowControl(int id, uint8_t show) { ShowWindow(Control(id), show ? SW_SHOW : SW_HIDE); }

void WindowsSLGuiAdapter::DestroyControl(int id) {
  if (HWND control = Control(id)) DestroyWindow(control);
}

void WindowsSLGuiAdapter::DisableControl(int id) { EnableWindow(Control(id), FALSE); }

void WindowsSLGuiAdapter::RedrawControl(int id) { InvalidateRect(Control(id), nullptr, TRUE); }

void WindowsSLGuiAdapter::CreateLabel(int id, const RECT& rect, uint8_t rightAligned, const char* text) {
  const RECT r = ToDialog(rect);
  HWND label = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | (rightAligned ? SS_RIGHT : SS_LEFT), r.left,
                               r.top, r.right - r.left, r.bottom - r.top, fWindow,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), fInstance, nullptr);
  if (!label) return;
  SendMessageA(label, WM_SETFONT, static_cast<WPARAM>(SendMessageA(fWindow, WM_GETFONT, 0, 0)), 0);
  SetWindowTextA(label, text);
}

void WindowsSLGuiAdapter::CreateComboBox(int id, const RECT& rect) {
  const RECT r = ToDialog(rect);
  // The height gives the drop-down list as much room as the screen allows.
  HWND combo = CreateWindowExA(WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, "ComboBox", "",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, r.left, r.top, r.right - r.left,
                               30000, fWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), fInstance, nullptr);
  if (combo) SendMessageA(combo, WM_SETFONT, static_cast<WPARAM>(SendMessageA(fWindow, WM_GETFONT, 0, 0)), 0);
}

int WindowsSLGuiAdapter::AddComboItem(int id, const char* text) {
  return static_cast<int>(SendMessageA(Control(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

void WindowsSLGuiAdapter::ClearComboBox(int id) { SendMessageA(Control(id), CB_RESETCONTENT, 0, 0); }

void WindowsSLGuiAdapter::SelectComboItem(int id, int n) {
  SendMessageA(Control(id), CB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
}

int WindowsSLGuiAdapter::GetComboSelection(int id) {
  return static_cast<int>(SendMessageA(Control(id), CB_GETCURSEL, 0, 0)) + 1;
}

HWND WindowsSLGuiAdapter::CreateCheckBox(int id, const RECT& rect) {
  const RECT r = ToDialog(rect);
  return CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, fWindow,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), fInstance, nullptr);
}

void WindowsSLGuiAdapter::SetCheck(int id, uint8_t checked) { CheckDlgButton(fWindow, id, checked ? 1 : 0); }

void WindowsSLGuiAdapter::MoveControlBy(int id, int dx, int dy) {
  RECT r{};
  GetControlRect(id, &r);
  SetControlRect(id, RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
}

void WindowsSLGuiAdapter::GetControlRect(int id, RECT* rect) {
  RECT r{};
  GetWindowRect(Control(id), &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, Control(kPanel), corners, 2);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void WindowsSLGuiAdapter::SetControlRect(int id, const RECT& rect) {
  const RECT r = ToDialog(rect);
  MoveWindow(Control(id), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void WindowsSLGuiAdapter::GetPanelRect(RECT* rect) {
  RECT r{};
  GetWindowRect(Control(kPanel), &r);
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

void WindowsSLGuiAdapter::ResizePanel(int width, int height) {
  HWND panel = Control(kPanel);
  RECT r{};
  GetWindowRect(panel, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, fWindow, corners, 2);
  const int dw = width - (corners[1].x - corners[0].x);
  const int dh = height - (corners[1].y - corners[0].y);
  MoveWindow(panel, corners[0].x, corners[0].y, width, height, TRUE);
  MoveControlBy(kOk, dw, dh);
  MoveControlBy(kCancel, dw, dh);
  InvalidateRect(fWindow, nullptr, TRUE);
  RECT window{};
  GetWindowRect(fWindow, &window);
  MoveWindow(fWindow, window.left, window.top, window.right - window.left + dw, window.bottom - window.top + dh, TRUE);
  InvalidateRect(fWindow, nullptr, TRUE);
}

uint32_t WindowsSLGuiAdapter::ReadPref(uint32_t tag, int index, uint32_t defaultValue) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(PreferenceRoot(), PreferenceKey(tag).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return defaultValue;
  char name[16];
  std::snprintf(name, sizeof name, "%d", index);
  DWORD value = 0, type = 0, bytes = sizeof value;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &bytes);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD ? value : defaultValue;
}

long WindowsSLGuiAdapter::WritePref(uint32_t tag, int index, uint32_t value) {
  HKEY key = nullptr;
  const LSTATUS opened = RegCreateKeyExA(PreferenceRoot(), PreferenceKey(tag).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                         nullptr, &key, nullptr);
  if (opened != ERROR_SUCCESS) return opened;
  char name[16];
  std::snprintf(name, sizeof name, "%d", index);
  const DWORD word = value;
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof word);
  return RegCloseKey(key);
}

bool WindowsSLGuiAdapter::SaveSettingsFile(const void* bytes, uint32_t size) {
  const std::string path = AskForFile(fWindow, true);
  if (path.empty()) return false;
  // The block goes to a file of its own first and replaces the chosen one
  // only when it is whole, so a failed write leaves the old file as it was.
  const std::string temporary = path + ".saving";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  const bool cut = whole && SetEndOfFile(file);
  CloseHandle(file);
  auto wide = [](const std::string& narrow) {
    std::u16string out(narrow.size() + 1, u'\0');
    const int units = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.resize(units > 0 ? static_cast<size_t>(units - 1) : 0);
    return out;
  };
  if (!whole || !cut || !MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(wide(temporary).c_str());
    return false;
  }
  return true;
}

uint8_t* WindowsSLGuiAdapter::LoadSettingsFile(uint32_t* size, uint32_t limit) {
  *size = 0;
  const std::string path = AskForFile(fWindow, false);
  if (path.empty()) return nullptr;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  const DWORD length = GetFileSize(file, &high);
  uint8_t* data = nullptr;
  if (length != INVALID_FILE_SIZE && (high != 0 || length > limit)) {
    // Not read: no settings block is that long.
    CloseHandle(file);
    *size = high != 0 ? UINT32_MAX : length;
    return nullptr;
  }
  if (length != INVALID_FILE_SIZE && high == 0) {
    // An empty file is a valid, empty block.
    data = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    DWORD read = 0;
    if (data && (!ReadFile(file, data, length, &read, nullptr) || read != length)) {
      std::free(data);
      data = nullptr;
    }
  }
  CloseHandle(file);
  if (data) *size = length;
  return data;
}
