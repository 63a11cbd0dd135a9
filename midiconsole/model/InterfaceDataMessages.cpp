#include "midiconsole/model/InterfaceDataMessages.h"

#include <iterator>

namespace {

constexpr MsgItem kChannelizeInputsItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 16}};
constexpr MsgLayout kChannelizeInputs{0x02, 0x04, 24, 24, kChannelizeInputsItems, std::size(kChannelizeInputsItems)};
constexpr MsgItem kChannelizeOutputsItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 16}};
constexpr MsgLayout kChannelizeOutputs{0x02, 0x05, 24, 24, kChannelizeOutputsItems, std::size(kChannelizeOutputsItems)};
constexpr MsgItem kChannelMsgMuteByInputCableItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 16}};
constexpr MsgLayout kChannelMsgMuteByInputCable{
    0x02, 0x06, 24, 24, kChannelMsgMuteByInputCableItems, std::size(kChannelMsgMuteByInputCableItems)};
constexpr MsgItem kChannelMsgMuteByOutputCableItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 16}};
constexpr MsgLayout kChannelMsgMuteByOutputCable{
    0x02, 0x07, 24, 24, kChannelMsgMuteByOutputCableItems, std::size(kChannelMsgMuteByOutputCableItems)};
constexpr MsgItem kSystemMsgMuteByInputCableItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 1}};
constexpr MsgLayout kSystemMsgMuteByInputCable{
    0x02, 0x08, 9, 9, kSystemMsgMuteByInputCableItems, std::size(kSystemMsgMuteByInputCableItems)};
constexpr MsgItem kSystemMsgMuteByOutputCableItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 1}};
constexpr MsgLayout kSystemMsgMuteByOutputCable{
    0x02, 0x09, 9, 9, kSystemMsgMuteByOutputCableItems, std::size(kSystemMsgMuteByOutputCableItems)};
constexpr MsgItem kInputCableMergeAssignItems[] = {{1, MsgItem::kZeroField, 1}, {3, MsgItem::kField, 1}};
constexpr MsgLayout kInputCableMergeAssign{
    0x02, 0x0A, 11, 24, kInputCableMergeAssignItems, std::size(kInputCableMergeAssignItems)};
constexpr MsgItem kRS422RoutingItems[] = {{1, MsgItem::kZeroField, 1}, {3, MsgItem::kZeroField, 1}};
constexpr MsgLayout kRS422Routing{0x02, 0x0B, 11, 11, kRS422RoutingItems, std::size(kRS422RoutingItems)};
constexpr MsgItem kGlobalParametersItems[] = {
    {1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 5}, {2, MsgItem::kField, 1}, {1, MsgItem::kField, 3}};
constexpr MsgLayout kGlobalParameters{0x02, 0x0C, 18, 18, kGlobalParametersItems, std::size(kGlobalParametersItems)};
constexpr MsgItem kSMPTEMsgItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 11}, {3, MsgItem::kField, 1}};
constexpr MsgLayout kSMPTEMsg{0x02, 0x0D, 22, 22, kSMPTEMsgItems, std::size(kSMPTEMsgItems)};
constexpr MsgItem kFullHwResetItems[] = {{1, MsgItem::kZeroField, 1}};
constexpr MsgLayout kFullHwReset{0x02, 0x0E, 8, 8, kFullHwResetItems, std::size(kFullHwResetItems)};
constexpr MsgItem kSyncMsgItems[] = {{1, MsgItem::kZeroField, 1}, {2, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 2},
                                     {1, MsgItem::kField, 16},    {1, MsgItem::kField, 24},    {1, MsgItem::kField, 3},
                                     {3, MsgItem::kZeroField, 1}};
constexpr MsgLayout kSyncMsg{0x02, 0x0F, 58, 58, kSyncMsgItems, std::size(kSyncMsgItems)};
constexpr MsgItem kRemoteControlPanicItems[] = {
    {1, MsgItem::kZeroField, 1}, {1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 1}};
constexpr MsgLayout kRemoteControlPanic{
    0x02, 0x10, 10, 10, kRemoteControlPanicItems, std::size(kRemoteControlPanicItems)};
constexpr MsgItem kRequestRS422RoutingItems[] = {{1, MsgItem::kRaw, 1}};
constexpr MsgLayout kRequestRS422Routing{
    0x02, 0x1B, 8, 8, kRequestRS422RoutingItems, std::size(kRequestRS422RoutingItems)};
constexpr MsgItem kRequestGlobalParametersItems[] = {{1, MsgItem::kZeroField, 1}};
constexpr MsgLayout kRequestGlobalParameters{
    0x02, 0x1C, 8, 8, kRequestGlobalParametersItems, std::size(kRequestGlobalParametersItems)};
constexpr MsgItem kRequestSMPTEMsgItems[] = {{1, MsgItem::kZeroField, 1}};
constexpr MsgLayout kRequestSMPTEMsg{0x02, 0x1D, 8, 8, kRequestSMPTEMsgItems, std::size(kRequestSMPTEMsgItems)};
constexpr MsgItem kRequestSyncItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kZeroField, 1}};
constexpr MsgLayout kRequestSync{0x02, 0x1F, 9, 9, kRequestSyncItems, std::size(kRequestSyncItems)};
constexpr MsgItem kBulkDumpItems[] = {{1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 512}, {1, MsgItem::kField, 16},
                                      {3, MsgItem::kField, 8},     {3, MsgItem::kField, 2},   {1, MsgItem::kField, 1},
                                      {3, MsgItem::kField, 1},     {1, MsgItem::kField, 1},   {1, MsgItem::kField, 7},
                                      {4, MsgItem::kField, 1},     {3, MsgItem::kField, 1}};
constexpr MsgLayout kBulkDump{0x02, 0x20, 585, 585, kBulkDumpItems, std::size(kBulkDumpItems)};
constexpr MsgItem kRequestBulkDumpItems[] = {{1, MsgItem::kZeroField, 1}};
constexpr MsgLayout kRequestBulkDump{0x02, 0x30, 8, 8, kRequestBulkDumpItems, std::size(kRequestBulkDumpItems)};
constexpr MsgItem kSyncStatusItems[] = {
    {1, MsgItem::kZeroField, 1}, {1, MsgItem::kField, 4}, {1, MsgItem::kField, 8}, {1, MsgItem::kField, 1}};
constexpr MsgLayout kSyncStatus{0x02, 0x50, 21, 21, kSyncStatusItems, std::size(kSyncStatusItems)};

}  // namespace

ChannelizeInputs::ChannelizeInputs() : MidiMsg(kChannelizeInputs) {}
ChannelizeInputs::ChannelizeInputs(const uint8_t* bytes, size_t length) : MidiMsg(kChannelizeInputs, bytes, length) {}
ChannelizeOutputs::ChannelizeOutputs() : MidiMsg(kChannelizeOutputs) {}
ChannelizeOutputs::ChannelizeOutputs(const uint8_t* bytes, size_t length)
    : MidiMsg(kChannelizeOutputs, bytes, length) {}
ChannelMsgMuteByInputCable::ChannelMsgMuteByInputCable() : MidiMsg(kChannelMsgMuteByInputCable) {}
ChannelMsgMuteByInputCable::ChannelMsgMuteByInputCable(const uint8_t* bytes, size_t length)
    : MidiMsg(kChannelMsgMuteByInputCable, bytes, length) {}
ChannelMsgMuteByOutputCable::ChannelMsgMuteByOutputCable() : MidiMsg(kChannelMsgMuteByOutputCable) {}
ChannelMsgMuteByOutputCable::ChannelMsgMuteByOutputCable(const uint8_t* bytes, size_t length)
    : MidiMsg(kChannelMsgMuteByOutputCable, bytes, length) {}
SystemMsgMuteByInputCable::SystemMsgMuteByInputCable() : MidiMsg(kSystemMsgMuteByInputCable) {}
SystemMsgMuteByInputCable::SystemMsgMuteByInputCable(const uint8_t* bytes, size_t length)
    : MidiMsg(kSystemMsgMuteByInputCable, bytes, length) {}
SystemMsgMuteByOutputCable::SystemMsgMuteByOutputCable() : MidiMsg(kSystemMsgMuteByOutputCable) {}
SystemMsgMuteByOutputCable::SystemMsgMuteByOutputCable(const uint8_t* bytes, size_t length)
    : MidiMsg(kSystemMsgMuteByOutputCable, bytes, length) {}
InputCableMergeAssign::InputCableMergeAssign() : MidiMsg(kInputCableMergeAssign) {}
InputCableMergeAssign::InputCableMergeAssign(const uint8_t* bytes, size_t length)
    : MidiMsg(kInputCableMergeAssign, bytes, length) {}
RS422Routing::RS422Routing() : MidiMsg(kRS422Routing) {}
RS422Routing::RS422Routing(const uint8_t* bytes, size_t length) : MidiMsg(kRS422Routing, bytes, length) {}
GlobalParameters::GlobalParameters() : MidiMsg(kGlobalParameters) {}
GlobalParameters::GlobalParameters(const uint8_t* bytes, size_t length) : MidiMsg(kGlobalParameters, bytes, length) {}
SMPTEMsg::SMPTEMsg() : MidiMsg(kSMPTEMsg) {}
SMPTEMsg::SMPTEMsg(const uint8_t* bytes, size_t length) : MidiMsg(kSMPTEMsg, bytes, length) {}
FullHwReset::FullHwReset() : MidiMsg(kFullHwReset) {}
FullHwReset::FullHwReset(const uint8_t* bytes, size_t length) : MidiMsg(kFullHwReset, bytes, length) {}
SyncMsg::SyncMsg() : MidiMsg(kSyncMsg) {}
SyncMsg::SyncMsg(const uint8_t* bytes, size_t length) : MidiMsg(kSyncMsg, bytes, length) {}
RemoteControlPanic::RemoteControlPanic() : MidiMsg(kRemoteControlPanic) {}
RemoteControlPanic::RemoteControlPanic(const uint8_t* bytes, size_t length)
    : MidiMsg(kRemoteControlPanic, bytes, length) {}
RequestRS422Routing::RequestRS422Routing() : MidiMsg(kRequestRS422Routing) {}
RequestRS422Routing::RequestRS422Routing(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestRS422Routing, bytes, length) {}
RequestGlobalParameters::RequestGlobalParameters() : MidiMsg(kRequestGlobalParameters) {}
RequestGlobalParameters::RequestGlobalParameters(const uint8_t* bytes, size_t length)
    : MidiMsg(kRequestGlobalParameters, bytes, length) {}
RequestSMPTEMsg::RequestSMPTEMsg() : MidiMsg(kRequestSMPTEMsg) {}
RequestSMPTEMsg::RequestSMPTEMsg(const uint8_t* bytes, size_t length) : MidiMsg(kRequestSMPTEMsg, bytes, length) {}
RequestSync::RequestSync() : MidiMsg(kRequestSync) {}
RequestSync::RequestSync(const uint8_t* bytes, size_t length) : MidiMsg(kRequestSync, bytes, length) {}
BulkDump::BulkDump() : MidiMsg(kBulkDump) {}
BulkDump::BulkDump(const uint8_t* bytes, size_t length) : MidiMsg(kBulkDump, bytes, length) {}
RequestBulkDump::RequestBulkDump() : MidiMsg(kRequestBulkDump) {}
RequestBulkDump::RequestBulkDump(const uint8_t* bytes, size_t length) : MidiMsg(kRequestBulkDump, bytes, length) {}
SyncStatus::SyncStatus() : MidiMsg(kSyncStatus) {}
SyncStatus::SyncStatus(const uint8_t* bytes, size_t length) : MidiMsg(kSyncStatus, bytes, length) {}
