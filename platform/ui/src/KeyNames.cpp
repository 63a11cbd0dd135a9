// Scan codes and key names of the US English PC keyboard.
#include <cstring>

#include "platform/ui/keyboard.h"

namespace {

struct KeyEntry {
  UINT vk;
  UINT scan;
  bool extended;
  const char16_t* name;
};

// One row per key: its virtual key, scan code, extended flag and the name
// the system gives it.
constexpr KeyEntry kKeys[] = {
    {VK_ESCAPE, 0x01, false, u"Esc"},       {'1', 0x02, false, u"1"},
    {'2', 0x03, false, u"2"},               {'3', 0x04, false, u"3"},
    {'4', 0x05, false, u"4"},               {'5', 0x06, false, u"5"},
    {'6', 0x07, false, u"6"},               {'7', 0x08, false, u"7"},
    {'8', 0x09, false, u"8"},               {'9', 0x0A, false, u"9"},
    {'0', 0x0B, false, u"0"},               {VK_OEM_MINUS, 0x0C, false, u"-"},
    {VK_OEM_PLUS, 0x0D, false, u"="},       {VK_BACK, 0x0E, false, u"Backspace"},
    {VK_TAB, 0x0F, false, u"Tab"},          {'Q', 0x10, false, u"Q"},
    {'W', 0x11, false, u"W"},               {'E', 0x12, false, u"E"},
    {'R', 0x13, false, u"R"},               {'T', 0x14, false, u"T"},
    {'Y', 0x15, false, u"Y"},               {'U', 0x16, false, u"U"},
    {'I', 0x17, false, u"I"},               {'O', 0x18, false, u"O"},
    {'P', 0x19, false, u"P"},               {VK_OEM_4, 0x1A, false, u"["},
    {VK_OEM_6, 0x1B, false, u"]"},          {VK_RETURN, 0x1C, false, u"Enter"},
    {VK_CONTROL, 0x1D, false, u"Ctrl"},     {'A', 0x1E, false, u"A"},
    {'S', 0x1F, false, u"S"},               {'D', 0x20, false, u"D"},
    {'F', 0x21, false, u"F"},               {'G', 0x22, false, u"G"},
    {'H', 0x23, false, u"H"},               {'J', 0x24, false, u"J"},
    {'K', 0x25, false, u"K"},               {'L', 0x26, false, u"L"},
    {VK_OEM_1, 0x27, false, u";"},          {VK_OEM_7, 0x28, false, u"'"},
    {VK_OEM_3, 0x29, false, u"`"},          {VK_SHIFT, 0x2A, false, u"Shift"},
    {VK_OEM_5, 0x2B, false, u"\\"},         {'Z', 0x2C, false, u"Z"},
    {'X', 0x2D, false, u"X"},               {'C', 0x2E, false, u"C"},
    {'V', 0x2F, false, u"V"},               {'B', 0x30, false, u"B"},
    {'N', 0x31, false, u"N"},               {'M', 0x32, false, u"M"},
    {VK_OEM_COMMA, 0x33, false, u","},      {VK_OEM_PERIOD, 0x34, false, u"."},
    {VK_OEM_2, 0x35, false, u"/"},          {VK_RSHIFT, 0x36, false, u"Right Shift"},
    {VK_MULTIPLY, 0x37, false, u"Num *"},   {VK_MENU, 0x38, false, u"Alt"},
    {VK_SPACE, 0x39, false, u"Space"},      {VK_CAPITAL, 0x3A, false, u"Caps Lock"},
    {VK_F1, 0x3B, false, u"F1"},            {VK_F2, 0x3C, false, u"F2"},
    {VK_F3, 0x3D, false, u"F3"},            {VK_F4, 0x3E, false, u"F4"},
    {VK_F5, 0x3F, false, u"F5"},            {VK_F6, 0x40, false, u"F6"},
    {VK_F7, 0x41, false, u"F7"},            {VK_F8, 0x42, false, u"F8"},
    {VK_F9, 0x43, false, u"F9"},            {VK_F10, 0x44, false, u"F10"},
    {VK_NUMLOCK, 0x45, true, u"Num Lock"},  {VK_SCROLL, 0x46, false, u"Scroll Lock"},
    {VK_NUMPAD0 + 7, 0x47, false, u"Num 7"}, {VK_NUMPAD0 + 8, 0x48, false, u"Num 8"},
    {VK_NUMPAD0 + 9, 0x49, false, u"Num 9"}, {VK_SUBTRACT, 0x4A, false, u"Num -"},
    {VK_NUMPAD0 + 4, 0x4B, false, u"Num 4"}, {VK_NUMPAD0 + 5, 0x4C, false, u"Num 5"},
    {VK_NUMPAD0 + 6, 0x4D, false, u"Num 6"}, {VK_ADD, 0x4E, false, u"Num +"},
    {VK_NUMPAD0 + 1, 0x4F, false, u"Num 1"}, {VK_NUMPAD0 + 2, 0x50, false, u"Num 2"},
    {VK_NUMPAD0 + 3, 0x51, false, u"Num 3"}, {VK_NUMPAD0, 0x52, false, u"Num 0"},
    {VK_DECIMAL, 0x53, false, u"Num Del"},  {VK_F11, 0x57, false, u"F11"},
    {VK_F12, 0x58, false, u"F12"},
    // The extended keys.
    {VK_HOME, 0x47, true, u"Home"},         {VK_UP, 0x48, true, u"Up"},
    {VK_PRIOR, 0x49, true, u"Page Up"},     {VK_LEFT, 0x4B, true, u"Left"},
    {VK_RIGHT, 0x4D, true, u"Right"},       {VK_END, 0x4F, true, u"End"},
    {VK_DOWN, 0x50, true, u"Down"},         {VK_NEXT, 0x51, true, u"Page Down"},
    {VK_INSERT, 0x52, true, u"Insert"},     {VK_DELETE, 0x53, true, u"Delete"},
    {VK_RCONTROL, 0x1D, true, u"Right Ctrl"}, {VK_RMENU, 0x38, true, u"Right Alt"},
    {0, 0x1C, true, u"Num Enter"},          {VK_DIVIDE, 0x35, true, u"Num /"},
    {VK_LWIN, 0x5B, true, u"Left Windows"}, {VK_RWIN, 0x5C, true, u"Right Windows"},
    {VK_APPS, 0x5D, true, u"Application"},
};

const KeyEntry* ByVirtualKey(UINT vk) {
  // The generic keys are their left-hand ones.
  if (vk == VK_LSHIFT) vk = VK_SHIFT;
  if (vk == VK_LCONTROL) vk = VK_CONTROL;
  if (vk == VK_LMENU) vk = VK_MENU;
  for (const KeyEntry& k : kKeys)
    if (k.vk == vk && k.vk != 0) return &k;
  return nullptr;
}

}  // namespace

UINT MapVirtualKeyW(UINT code, UINT mapType) {
  const KeyEntry* key = ByVirtualKey(code);
  if (!key) return 0;
  if (mapType == MAPVK_VK_TO_VSC) return key->scan;
  if (mapType == MAPVK_VK_TO_VSC_EX) return key->scan | (key->extended ? 0xE000u : 0u);
  return 0;
}

int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  const UINT scan = (static_cast<ULONG>(lParam) >> 16) & 0xFF;
  const bool extended = (static_cast<ULONG>(lParam) >> 24) & 1;
  if (scan == 0) return 0;
  for (const KeyEntry& k : kKeys) {
    if (k.scan != scan || k.extended != extended) continue;
    int n = 0;
    for (; k.name[n] && n < size - 1; ++n) buffer[n] = k.name[n];
    buffer[n] = 0;
    return n;
  }
  return 0;
}
