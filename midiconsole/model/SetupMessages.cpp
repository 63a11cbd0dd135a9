#include "midiconsole/model/SetupMessages.h"

#include <iterator>

namespace {

constexpr MsgItem kPedalCurveTableMsgItems[] = {
    {1, MsgItem::kField, 1}, {1, MsgItem::kField, 1}, {1, MsgItem::kField, 128}};
constexpr MsgLayout kPedalCurveTableMsg{
    0x07, 0x16, 137, 137, kPedalCurveTableMsgItems, std::size(kPedalCurveTableMsgItems)};
constexpr MsgItem kBaseSetupOrModifierNameItems[] = {{1, MsgItem::kZeroField, 1},
                                                     {1, MsgItem::kZeroField, 1},
                                                     {1, MsgItem::kField, 1},
                                                     {1, MsgItem::kField, 1},
                                                     {1, MsgItem::kField, 12}};
constexpr MsgLayout kBaseSetupOrModifierName{
    0x07, 0x20, 23, 23, kBaseSetupOrModifierNameItems, std::size(kBaseSetupOrModifierNameItems)};
constexpr MsgItem kRequestCurrentBaseSetupItems[] = {{1, MsgItem::kZeroField, 3}};
constexpr MsgLayout kRequestCurrentBaseSetup{
    0x07, 0x21, 10, 10, kRequestCurrentBaseSetupItems, std::size(kRequestCurrentBaseSetupItems)};
constexpr MsgItem kActivateBaseSetupItems[] = {
    {1, MsgItem::kZeroField, 1}, {1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 1}};
constexpr MsgLayout kActivateBaseSetup{0x07, 0x22, 10, 10, kActivateBaseSetupItems, std::size(kActivateBaseSetupItems)};
constexpr MsgItem kRequestMemoryRemainingItems[] = {{1, MsgItem::kZeroField, 2}};
constexpr MsgLayout kRequestMemoryRemaining{
    0x07, 0x26, 9, 9, kRequestMemoryRemainingItems, std::size(kRequestMemoryRemainingItems)};
constexpr MsgItem kPatchMsgItems[] = {{1, MsgItem::kZeroField, 2}, {1, MsgItem::kField, 1}, {1, MsgItem::kField, 12},
                                      {1, MsgItem::kField, 1},     {4, MsgItem::kField, 1}, {1, MsgItem::kRaw, 2},
                                      {1, MsgItem::kField, 3}};
constexpr MsgLayout kPatchMsg{0x07, 0x27, 32, 32, kPatchMsgItems, std::size(kPatchMsgItems)};
constexpr MsgItem kRequestBaseSetupNameItems[] = {{1, MsgItem::kZeroField, 2}, {1, MsgItem::kField, 1}};
constexpr MsgLayout kRequestBaseSetupName{
    0x07, 0x28, 10, 10, kRequestBaseSetupNameItems, std::size(kRequestBaseSetupNameItems)};
constexpr MsgItem kMemoryRemainingItems[] = {{1, MsgItem::kZeroField, 1}, {2, MsgItem::kField, 1}};
constexpr MsgLayout kMemoryRemaining{0x07, 0x29, 10, 10, kMemoryRemainingItems, std::size(kMemoryRemainingItems)};
constexpr MsgItem kRequestUserControlItems[] = {{1, MsgItem::kZeroField, 1}, {2, MsgItem::kZeroField, 1}};
constexpr MsgLayout kRequestUserControl{
    0x07, 0x2D, 10, 10, kRequestUserControlItems, std::size(kRequestUserControlItems)};
constexpr MsgItem kMidiCannonItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 1}, {2, MsgItem::kField, 1}};
constexpr MsgLayout kMidiCannon{0x07, 0x2E, 11, 11, kMidiCannonItems, std::size(kMidiCannonItems)};
constexpr MsgItem kRequestPatchItems[] = {{1, MsgItem::kZeroField, 3}};
constexpr MsgLayout kRequestPatch{0x07, 0x2F, 10, 10, kRequestPatchItems, std::size(kRequestPatchItems)};
constexpr MsgItem kPresetTriggerItems[] = {{1, MsgItem::kRaw, 2}, {3, MsgItem::kField, 8}, {3, MsgItem::kField, 8}};
constexpr MsgLayout kPresetTrigger{0x07, 0x30, 57, 57, kPresetTriggerItems, std::size(kPresetTriggerItems)};
constexpr MsgItem kRequestPresetTriggerItems[] = {{1, MsgItem::kZeroField, 2}};
constexpr MsgLayout kRequestPresetTrigger{
    0x07, 0x31, 9, 9, kRequestPresetTriggerItems, std::size(kRequestPresetTriggerItems)};
constexpr MsgItem kPedalType2MsgItems[] = {{2, MsgItem::kField, 1},  {1, MsgItem::kField, 2}, {3, MsgItem::kField, 1},
                                           {1, MsgItem::kField, 4},  {1, MsgItem::kField, 2}, {1, MsgItem::kField, 2},
                                           {1, MsgItem::kField, 94}, {1, MsgItem::kField, 2}, {1, MsgItem::kField, 94}};
constexpr MsgLayout kPedalType2Msg{0x07, 0x32, 212, 212, kPedalType2MsgItems, std::size(kPedalType2MsgItems)};
constexpr MsgItem kRequestPedalType2Items[] = {{1, MsgItem::kZeroField, 2}};
constexpr MsgLayout kRequestPedalType2{0x07, 0x33, 9, 9, kRequestPedalType2Items, std::size(kRequestPedalType2Items)};

}  // namespace

PedalCurveTableMsg::PedalCurveTableMsg() : MidiMsg(kPedalCurveTableMsg) {}
PedalCurveTableMsg::PedalCurveTableMsg(const uint8_t* bytes, size_t length)
    : MidiMsg(kPedalCurveTableMsg, bytes, length) {}
BaseSetupOrModifierName::BaseSetupOrModifierName() : MidiMsg(kBaseSetupOrModifierName) {}
BaseSetupOrModifierName::BaseSetupOrModifierName(const uint8_t* bytes, size_t length)
    : MidiMsg(kBaseSetupOrModifierName, bytes, length) {}
RequestCurrentBaseSetup::RequestCurrentBaseSetup() : MidiMsg(kRequestCurrentBaseSetup) {}
RequestCurrentBaseSetup::RequestCurrentBaseSetup(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestCurrentBaseSetup, bytes, length) {}
ActivateBaseSetup::ActivateBaseSetup() : MidiMsg(kActivateBaseSetup) {}
ActivateBaseSetup::ActivateBaseSetup(const uint8_t* bytes, size_t length)
    : MidiMsg(kActivateBaseSetup, bytes, length) {}
RequestMemoryRemaining::RequestMemoryRemaining() : MidiMsg(kRequestMemoryRemaining) {}
RequestMemoryRemaining::RequestMemoryRemaining(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestMemoryRemaining, bytes, length) {}
PatchMsg::PatchMsg() : MidiMsg(kPatchMsg) {}
PatchMsg::PatchMsg(const uint8_t* bytes, size_t length) : MidiMsg(kPatchMsg, bytes, length) {}
RequestBaseSetupName::RequestBaseSetupName() : MidiMsg(kRequestBaseSetupName) {}
RequestBaseSetupName::RequestBaseSetupName(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestBaseSetupName, bytes, length) {}
MemoryRemaining::MemoryRemaining() : MidiMsg(kMemoryRemaining) {}
MemoryRemaining::MemoryRemaining(const uint8_t* bytes, size_t length) : MidiMsg(kMemoryRemaining, bytes, length) {}
RequestUserControl::RequestUserControl() : MidiMsg(kRequestUserControl) {}
RequestUserControl::RequestUserControl(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestUserControl, bytes, length) {}
MidiCannon::MidiCannon() : MidiMsg(kMidiCannon) {}
MidiCannon::MidiCannon(const uint8_t* bytes, size_t length) : MidiMsg(kMidiCannon, bytes, length) {}
RequestPatch::RequestPatch() : MidiMsg(kRequestPatch) {}
RequestPatch::RequestPatch(const uint8_t* bytes, size_t length) : MidiMsg(kRequestPatch, bytes, length) {}
PresetTrigger::PresetTrigger() : MidiMsg(kPresetTrigger) {}
PresetTrigger::PresetTrigger(const uint8_t* bytes, size_t length) : MidiMsg(kPresetTrigger, bytes, length) {}
RequestPresetTrigger::RequestPresetTrigger() : MidiMsg(kRequestPresetTrigger) {}
RequestPresetTrigger::RequestPresetTrigger(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestPresetTrigger, bytes, length) {}
PedalType2Msg::PedalType2Msg() : MidiMsg(kPedalType2Msg) {}
PedalType2Msg::PedalType2Msg(const uint8_t* bytes, size_t length) : MidiMsg(kPedalType2Msg, bytes, length) {}
RequestPedalType2::RequestPedalType2() : MidiMsg(kRequestPedalType2) {}
RequestPedalType2::RequestPedalType2(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestPedalType2, bytes, length) {}
