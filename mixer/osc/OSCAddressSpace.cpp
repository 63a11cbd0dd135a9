#include "mixer/osc/OSCAddressSpace.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "mixer/model/params/ParamIDNames.h"
#include "mixer/osc/OSCText.h"

namespace {

const char kNotFound[] = "NOTFOUND";

struct Token {
  int number;
  const char* token;
  bool incoming;  // outgoing-only tokens are not in the maps
};

struct TokenTable {
  const Token* tokens;
  size_t count;
};

template <size_t N>
constexpr TokenTable Table(const Token (&tokens)[N]) {
  return {tokens, N};
}

const Token kCategories[] = {{1, "in", true},  {2, "bin", true}, {3, "bus", true},
                             {4, "out", true}, {5, "tb", true},  {6, "dev", true},
                             {7, "rev", true}, {8, "hsti", true}};

const Token kInputSections[] = {{0, "in", true},   {1, "eq", true},   {2, "hpf", true},
                                {3, "lf", true},   {4, "lmf", true},  {5, "mf", true},
                                {6, "hmf", true},  {7, "hf", true},   {8, "lpf", true},
                                {9, "dyn", true},  {10, "cmp", true}, {11, "lev", true},
                                {12, "rvs", true}};
const Token kBusSections[] = {{0, "mix", true}, {1, "rsr", true}};
const Token kOutputSections[] = {{0, "out", true},  {1, "eq", true},   {2, "hpf", true},
                                 {3, "lf", true},   {4, "lmf", true},  {5, "mf", true},
                                 {6, "hmf", true},  {7, "hf", true},   {8, "lpf", true},
                                 {9, "dyn", true},  {10, "cmp", true}, {11, "lev", true},
                                 {12, "rsr", true}, {13, "mas", true}};
const Token kReverbSections[] = {{0, "rva", true}};
const Token kHostInputSections[] = {{0, "hin", true}};

const Token kInputParams[] = {
    {2, "trm", true},   {3, "pad", true},   {4, "bst", true},
    {5, "ref", true},   {6, "psi", true},   {7, "st", true},
    {8, "kInputLongName", true},            {9, "kInputDefaultName", false},
    {10, "kInputShort8CharName", false},    {11, "kInputShort4CharName", false},
    {12, "kInputCategoryName", false},      {13, "kInputIDName", false},
    {15, "sts", true},  {16, "stm", true},  {17, "stw", true},
    {18, "lim", true},  {19, "lka", true},  {20, "sft", true},
    {21, "phtm", true}, {22, "intr", true}, {23, "kInstrumentMode", false},
    {24, "kInputTrimMultiplexor", false},   {25, "lpr", true},
    {26, "lpo", true},  {27, "lprA", true}, {28, "lpoA", true},
    {29, "incl", true}};
const Token kEQParams[] = {{1, "en", true}};
const Token kEQBandParams[] = {
    {1, "f", true}, {2, "g", true}, {3, "q", true}, {4, "en", true}, {5, "t", true}};
const Token kDynamicsParams[] = {{1, "en", true}};
const Token kCompParams[] = {{1, "en", true},  {2, "thr", true}, {3, "rat", true},
                             {4, "atk", true}, {5, "rel", true}, {6, "trm", true},
                             {7, "kne", true}, {8, "dmd", true}, {9, "il", true},
                             {10, "ol", true}, {13, "grl", true}};
const Token kLevelerParams[] = {
    {1, "en", true}, {2, "mode", true}, {3, "gr", true}, {4, "mg", true}, {5, "grl", true}};
const Token kReverbSendParams[] = {{1, "rs", true}, {2, "rr", true}, {3, "rsp", true}};
const Token kBusInputParams[] = {{1, "solo", true}, {2, "mute", true}, {3, "pan", true},
                                 {4, "fade", true}, {5, "bal", true},  {6, "wid", true},
                                 {7, "bwp", true},  {8, "cdp", true},  {9, "cdf", true},
                                 {10, "pofl", true}, {11, "poflA", true}};
const Token kBusParams[] = {{1, "ba", true},   {2, "mute", true}, {3, "fade", true},
                            {4, "blL", true},  {5, "blR", true},  {6, "blLA", true},
                            {7, "blRA", true}, {8, "name", true}, {9, "kBusNameDefault", false},
                            {10, "bonm", true}};
const Token kOutputParams[] = {
    {1, "kOutputLongName", true},        {2, "kOutputDefaultName", false},
    {3, "kOutputShort8CharName", false}, {4, "kOutputShort4CharName", false},
    {5, "kOutputName", false},           {6, "kOutputCategoryName", false},
    {7, "kOutputIDName", false},         {8, "kOutputAssignID", false},
    {9, "ba", true},                     {10, "mute", true},
    {11, "fade", true},                  {12, "ol", true},
    {13, "olA", true}};
const Token kMasterParams[] = {{1, "mfe", true}, {2, "tbo", true}, {3, "lbo", true}};
const Token kTalkbackParams[] = {{22, "tbin", true}, {23, "lbin", true}, {24, "tbal", true},
                                 {25, "lbal", true}, {26, "tben", true}, {27, "lben", true},
                                 {28, "tbl", false}};
const Token kDeviceParams[] = {
    {1, "actb", false},  {2, "actv", true},
    {3, "kPeakHoldTime", false},             {4, "kHWFollowsConsole", false},
    {5, "kSampleRate", false},               {7, "kInputPrePost", false},
    {8, "mon", true},    {9, "kFirstIDWInactiveEffects", false},
    {10, "kDSPResourcePercent", false},      {16, "slhi", false},
    {17, "srhi", false}, {18, "snf", false}, {19, "sna", false},
    {20, "wha", false},  {21, "pnka", false},
    {29, "kFirmwareVersion", false},         {30, "kHardwareSerialNumber", false},
    {31, "kDriverVersion", false}};
const Token kReverbParams[] = {{1, "en", true},    {2, "sp", true},    {3, "time", true},
                               {4, "pd", true},    {5, "cf", true},    {6, "cl", true},
                               {7, "rset", true},  {8, "rsiz", true},  {9, "rlev", true},
                               {10, "tl", true},   {11, "tm", true},   {12, "th", true},
                               {13, "fl", true},   {14, "fh", true},   {15, "wid", true}};
const Token kHostInputParams[] = {{1, "hia", true}};

enum ParamMap {
  kNoMap = -1,
  kInputMap,
  kEQMap,
  kEQBandMap,
  kDynamicsMap,
  kCompMap,
  kLevelerMap,
  kReverbSendMap,
  kBusInputMap,
  kBusMap,
  kOutputMap,
  kMasterMap,
  kTalkbackMap,
  kDeviceMap,
  kReverbMap,
  kHostInputMap,
  kMapCount
};

const TokenTable kParamTables[kMapCount] = {
    Table(kInputParams),    Table(kEQParams),       Table(kEQBandParams),
    Table(kDynamicsParams), Table(kCompParams),     Table(kLevelerParams),
    Table(kReverbSendParams), Table(kBusInputParams), Table(kBusParams),
    Table(kOutputParams),   Table(kMasterParams),   Table(kTalkbackParams),
    Table(kDeviceParams),   Table(kReverbParams),   Table(kHostInputParams)};

// The sections 1 to 12 of inputs and outputs share their vocabularies.
ParamMap ChannelSectionMap(uint32_t section) {
  if (section == 1) return kEQMap;
  if (section >= 2 && section <= 8) return kEQBandMap;
  if (section == 9) return kDynamicsMap;
  if (section == 10) return kCompMap;
  if (section == 11) return kLevelerMap;
  if (section == 12) return kReverbSendMap;
  return kNoMap;
}

ParamMap MapOf(uint32_t kind, uint32_t section) {
  switch (kind) {
    case 1:
      return section == 0 ? kInputMap : ChannelSectionMap(section);
    case 2:
      return kBusInputMap;
    case 3:
      return section == 0 ? kBusMap : section == 1 ? kReverbSendMap : kNoMap;
    case 4:
      if (section == 0) return kOutputMap;
      if (section == 13) return kMasterMap;
      return ChannelSectionMap(section);
    case 5:
      return kTalkbackMap;
    case 6:
      return kDeviceMap;
    case 7:
      return section == 0 ? kReverbMap : kNoMap;
    case 8:
      return section == 0 ? kHostInputMap : kNoMap;
    default:
      return kNoMap;
  }
}

const TokenTable* SectionTable(uint32_t kind) {
  static const TokenTable input = Table(kInputSections), bus = Table(kBusSections),
                          output = Table(kOutputSections), reverb = Table(kReverbSections),
                          hostInput = Table(kHostInputSections);
  switch (kind) {
    case 1: return &input;
    case 3: return &bus;
    case 4: return &output;
    case 7: return &reverb;
    case 8: return &hostInput;
    default: return nullptr;
  }
}

const char* Lookup(const TokenTable& table, int number) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.tokens[i].number == number) return table.tokens[i].token;
  return nullptr;
}

using TokenMap = std::map<UString, int>;

struct NameTables {
  TokenMap categories;
  TokenMap sections[9];  // by kind; only 1, 3, 4, 7 and 8 are filled
  TokenMap params[kMapCount];
};

void Fill(TokenMap& map, const TokenTable& table) {
  map.clear();
  for (size_t i = 0; i < table.count; ++i)
    if (table.tokens[i].incoming) map[UString(table.tokens[i].token, UString::kASCII)] = table.tokens[i].number;
}

std::mutex gTablesLock;
NameTables* gTables = nullptr;

NameTables& Tables() {
  std::lock_guard<std::mutex> guard(gTablesLock);
  if (!gTables) {
    gTables = new NameTables;
    Fill(gTables->categories, Table(kCategories));
    for (uint32_t kind : {1u, 3u, 4u, 7u, 8u}) Fill(gTables->sections[kind], *SectionTable(kind));
    for (int m = 0; m < kMapCount; ++m) Fill(gTables->params[m], kParamTables[m]);
  }
  return *gTables;
}

bool Find(const TokenMap& map, const UString& token, int32_t& out) {
  auto it = map.find(token);
  if (it == map.end()) return false;
  out = it->second;
  return true;
}

int32_t ReadDecimal(const UString& text) {
  int value = 0;
  std::sscanf(OSCTo7Bit(text).c_str(), "%d", &value);
  return value;
}

UString Decimal(uint32_t n) { return UString(std::to_string(n).c_str(), UString::kASCII); }

}  // namespace

void BuildOSCNameTables() { (void)Tables(); }

UString OSCCategoryToken(uint32_t kind) {
  const char* token = Lookup(Table(kCategories), int(kind));
  return UString(token ? token : kNotFound, UString::kASCII);
}

UString OSCSectionToken(uint32_t kind, uint32_t section) {
  if (kind == 2 || kind == 5 || kind == 6) return Decimal(section);
  const TokenTable* table = SectionTable(kind);
  const char* token = table ? Lookup(*table, int(section)) : nullptr;
  return UString(token ? token : kNotFound, UString::kASCII);
}

UString OSCParameterToken(uint32_t kind, uint32_t section, uint32_t parameter) {
  if (kind == 6 && parameter == 32) return ParamName(kind, section, parameter);
  const ParamMap map = MapOf(kind, section);
  const char* token = map == kNoMap ? nullptr : Lookup(kParamTables[map], int(parameter));
  return UString(token ? token : kNotFound, UString::kASCII);
}

int SplitOSCUrl(const UString& address, std::vector<UString>& parts) {
  const std::string bytes = OSCTo7Bit(address);
  std::vector<UString> found;
  size_t pos = 0;
  while (pos < bytes.size() && found.size() < 5) {
    size_t slash = bytes.find('/', pos);
    if (slash == std::string::npos) slash = bytes.size();
    if (slash > pos) found.push_back(OSCFromBytes(bytes.data() + pos, slash - pos));
    pos = slash + 1;
  }
  parts = std::move(found);
  return int(parts.size());
}

bool ConvertOSCUrlToGlobalID(const std::vector<UString>& parts, int32_t& kind, int32_t& index,
                             int32_t& section, int32_t& parameter) {
  kind = index = section = parameter = -1;
  if (parts.size() < 4) return false;
  NameTables& tables = Tables();
  if (!Find(tables.categories, parts[0], kind)) return false;
  index = ReadDecimal(parts[1]);
  switch (kind) {
    case 2:
      section = ReadDecimal(parts[2]);
      break;
    case 5:
    case 6:
      index = 0;
      section = 0;
      break;
    default:
      if (!Find(tables.sections[kind], parts[2], section)) return false;
      break;
  }
  const ParamMap map = MapOf(uint32_t(kind), uint32_t(section));
  if (map == kNoMap) return false;
  return Find(tables.params[map], parts[3], parameter);
}

bool ConvertGlobalIDToOSCUrlParts(ParamID id, UString& category, UString& index, UString& section,
                                  UString& parameter) {
  const uint32_t kind = KindOfParamID(id), sec = SectionOfParamID(id);
  category = OSCCategoryToken(kind);
  index = Decimal(ChannelOfParamID(id));
  section = OSCSectionToken(kind, sec);
  parameter = OSCParameterToken(kind, sec, ParameterOfParamID(id));
  return true;
}

UString JoinOSCUrl(const UString& p1, const UString& p2, const UString& p3, const UString& p4,
                   const UString& p5) {
  const UString slash(u"/");
  return slash + p1 + slash + p2 + slash + p3 + slash + p4 + slash + p5;
}
