#include "platform/win32/src/RegistryHive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/unicode.h"

namespace platform {

namespace {

constexpr char kHiveFileName[] = "registry.reg";
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr char16_t kMachineRootName[] = u"HKEY_LOCAL_MACHINE";
constexpr char16_t kUsersRootName[] = u"HKEY_USERS";
constexpr char16_t kCurrentUserSid[] = u"S-1-5-21-1000-1000-1000-1001";
constexpr size_t kHexLineLimit = 77;

std::string Narrow(std::u16string_view text) { return text::Utf16ToUtf8(text); }
std::u16string Widen(std::string_view text) { return text::Utf8ToUtf16(text); }

// ---- file form ---------------------------------------------------------

std::string EscapeQuoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Narrow(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A REG_SZ written as a quoted string must read back byte for byte: one
// terminating zero, no zero inside, no line break, an even size.
bool IsPlainString(const std::vector<BYTE>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  size_t units = data.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    char16_t u = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (i + 1 == units) return u == 0;
    if (u == 0 || u == u'\r' || u == u'\n') return false;
    if (u >= 0xD800 && u <= 0xDFFF) return false;  // keep unpaired halves exact
  }
  return false;
}

void AppendHex(std::string& out, const std::string& prefix, const std::vector<BYTE>& data) {
  std::string line = prefix;
  char digits[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02x", data[i]);
    bool last = i + 1 == data.size();
    if (line.size() + 3 > kHexLineLimit) {
      out += line;
      out += "\\\r\n";
      line = "  ";
    }
    line += digits;
    if (!last) line += ',';
  }
  out += line;
  out += "\r\n";
}

void ExportValue(std::string& out, const RegistryValue& value) {
  std::string name = value.name.empty() ? std::string("@") : EscapeQuoted(value.name);
  name += '=';
  if (value.type == REG_SZ && IsPlainString(value.data)) {
    out += name + EscapeQuoted(RegistryDataToString(value.data)) + "\r\n";
    return;
  }
  if (value.type == REG_DWORD && value.data.size() == 4) {
    uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (uint32_t(value.data[3]) << 24);
    char buf[20];
    std::snprintf(buf, sizeof buf, "dword:%08x", v);
    out += name + buf + "\r\n";
    return;
  }
  std::string prefix = name;
  if (value.type == REG_BINARY) {
    prefix += "hex:";
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
    prefix += buf;
  }
  AppendHex(out, prefix, value.data);
}

void ExportKey(std::string& out, const RegistryKey& key, const std::u16string& path, bool writeSection) {
  if (key.fVolatile) return;
  if (writeSection) {
    out += "\r\n[" + Narrow(path) + "]\r\n";
    for (const auto& value : key.fValues) ExportValue(out, value);
  }
  for (const auto& [folded, sub] : key.fSubKeys) ExportKey(out, *sub, path + u"\\" + sub->fName, true);
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the
// closing quote. False when unterminated.
bool ReadQuoted(std::string_view line, size_t& pos, std::string* out) {
  out->clear();
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '\\' && pos + 1 < line.size() && (line[pos + 1] == '\\' || line[pos + 1] == '"')) {
      *out += line[++pos];
    } else if (c == '"') {
      ++pos;
      return true;
    } else {
      *out += c;
    }
  }
  return false;
}

bool ParseHexBytes(std::string_view text, std::vector<BYTE>* out) {
  out->clear();
  size_t i = 0;
  auto skipBlank = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skipBlank();
  if (i == text.size()) return true;
  for (;;) {
    skipBlank();
    int v = 0, digits = 0;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && digits < 3) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      v = v * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
      ++digits, ++i;
    }
    if (digits == 0 || digits > 2) return false;
    out->push_back(static_cast<BYTE>(v));
    skipBlank();
    if (i == text.size()) return true;
    if (text[i] != ',') return false;
    ++i;
    skipBlank();
    if (i == text.size()) return true;  // a trailing comma
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The file's text as UTF-8: a UTF-16LE file (with its byte-order mark) is
// converted, a UTF-8 mark dropped.
std::string DecodeFileText(std::string raw) {
  if (raw.size() >= 2 && static_cast<uint8_t>(raw[0]) == 0xFF && static_cast<uint8_t>(raw[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < raw.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
    return Narrow(wide);
  }
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
  return raw;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

void MarkDeleted(RegistryKey& key) {
  key.fDeleted = true;
  key.fParent = nullptr;
  for (auto& [folded, sub] : key.fSubKeys) MarkDeleted(*sub);
}

}  // namespace

std::vector<std::u16string_view> SplitComponents(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// ---- RegistryKey -------------------------------------------------------

RegistryValue* RegistryKey::FindValue(std::u16string_view name) {
  for (auto& value : fValues)
    if (text::EqualsNoCase(value.name, name)) return &value;
  return nullptr;
}

RegistryKey* RegistryKey::FindSubKey(std::u16string_view name) const {
  auto it = fSubKeys.find(text::FoldCase(name));
  return it == fSubKeys.end() ? nullptr : it->second.get();
}

// ---- RegistryHive ------------------------------------------------------

RegistryHive& RegistryHive::Instance() {
  static RegistryHive* hive = new RegistryHive();  // lives for the process
  return *hive;
}

RegistryHive::RegistryHive() = default;

RegistryHive::Transaction::Transaction(RegistryHive& hive, bool write)
    : fHive(hive), fLock(hive.fMutex), fWrite(write) {
  if (fWrite) fHive.LockFile();
  fHive.EnsureCurrent();
}

RegistryHive::Transaction::~Transaction() {
  if (fWrite) fHive.UnlockFile();
}

std::string RegistryHive::HivePath() const { return MachineRoot() + "/" + kHiveFileName; }

void RegistryHive::LockFile() {
  if (fLockFd < 0 || fRoot != MachineRoot()) {
    if (fLockFd >= 0) close(fLockFd);
    std::string lockPath = MachineRoot() + "/" + kHiveFileName + ".lock";
    fLockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  }
  if (fLockFd >= 0) {
    while (flock(fLockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

void RegistryHive::UnlockFile() {
  if (fLockFd >= 0) flock(fLockFd, LOCK_UN);
}

void RegistryHive::Forget() {
  std::lock_guard<std::mutex> lock(fMutex);
  fLoaded = false;
  fMachine.reset();
  fUsers.reset();
  if (fLockFd >= 0) close(fLockFd);
  fLockFd = -1;
  ++fGeneration;
}

void RegistryHive::Reload() {
  std::lock_guard<std::mutex> lock(fMutex);
  LoadFromFile(false);
}

void RegistryHive::BuildEmptyTree() {
  fMachine = std::make_shared<RegistryKey>();
  fMachine->fName = kMachineRootName;
  fMachine->fPinned = true;
  fUsers = std::make_shared<RegistryKey>();
  fUsers->fName = kUsersRootName;
  fUsers->fPinned = true;
}

void RegistryHive::AddDefaultKeys() {
  // The keys every machine has, so that opening them never fails.
  std::shared_ptr<RegistryKey> key;
  Create(fMachine, {u"SOFTWARE", u"Classes"}, 0, &key, nullptr);
  key->fPinned = true;
  Create(fMachine, {u"SYSTEM", u"CurrentControlSet", u"Services"}, 0, &key, nullptr);
  Create(fMachine, {u"HARDWARE"}, REG_OPTION_VOLATILE, &key, nullptr);
  Create(fUsers, {kCurrentUserSid, u"Software"}, 0, &key, nullptr);
  fUsers->FindSubKey(kCurrentUserSid)->fPinned = true;
}

void RegistryHive::AddInstalledSoftware() {
  // What the machine's installation writes once, on a new machine: the local
  // zero-configuration daemon's port. Written only into a new hive, so that
  // a removed value stays removed. A machine made with ZARN_NO_ZEROCONF=1
  // (the test programs' own, outside the private daemon of
  // scripts/with-avahi) is installed without the daemon: nothing run on it
  // announces itself on the network.
  std::shared_ptr<RegistryKey> key;
  Create(fMachine, {u"SOFTWARE", u"ZARN", u"ZARN_ZeroConf"}, 0, &key, nullptr);
  const char* noDaemon = std::getenv("ZARN_NO_ZEROCONF");
  if (noDaemon && std::string_view(noDaemon) == "1") return;
  const DWORD port = 5354;
  SetValue(key.get(), u"Port", REG_DWORD, &port, sizeof(port));
}

void RegistryHive::EnsureCurrent() {
  if (!fLoaded || fRoot != MachineRoot()) {
    LoadFromFile(false);
    return;
  }
  // Another process may have replaced the hive since: read it again, keeping
  // this process's volatile keys.
  // A hive that vanished or is no file keeps the tree in memory; the next
  // change writes it again.
  struct stat st;
  if (stat(HivePath().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  if (st.st_ino != fFileIno || st.st_size != fFileSize || mtime != fFileMtimeNs) LoadFromFile(true);
}

void RegistryHive::LoadFromFile(bool keepVolatile) {
  // Volatile keys to carry over: (parent path, key).
  std::vector<std::pair<std::u16string, std::shared_ptr<RegistryKey>>> carried;
  if (keepVolatile && fMachine) {
    std::vector<std::pair<std::u16string, RegistryKey*>> stack{{fMachine->fName, fMachine.get()},
                                                               {fUsers->fName, fUsers.get()}};
    while (!stack.empty()) {
      auto [path, key] = stack.back();
      stack.pop_back();
      for (auto& [folded, sub] : key->fSubKeys) {
        if (sub->fVolatile)
          carried.emplace_back(path, sub);
        else
          stack.emplace_back(path + u"\\" + sub->fName, sub.get());
      }
    }
  }
  fRoot = MachineRoot();
  fBatch = true;  // reading the file writes nothing back
  BuildEmptyTree();
  fLoaded = true;
  ++fGeneration;
  fFileIno = 0;
  fFileSize = -1;
  fFileMtimeNs = 0;

  std::string path = HivePath();
  RemoveStaleTemporaries(path);  // what saves killed mid-write left
  struct stat st;
  std::string raw;
  bool fresh = true;
  if (stat(path.c_str(), &st) == 0 && ReadWholeFile(path, &raw)) {
    fresh = false;
    fFileIno = st.st_ino;
    fFileSize = st.st_size;
    fFileMtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    int badLine = 0;
    if (ImportText(DecodeFileText(raw), &badLine) != ERROR_SUCCESS) {
      // Keep the unreadable original beside the hive before it is rewritten.
      std::string keep = path + ".bad";
      WriteFileAtomically(keep, raw);
      std::fprintf(stderr, "registry: %s line %d could not be read; a copy is in %s\n", path.c_str(), badLine,
                   keep.c_str());
    }
  }
  AddDefaultKeys();
  if (fresh) AddInstalledSoftware();
  for (auto& [parentPath, key] : carried) {
    std::shared_ptr<RegistryKey> parent = FindPath(parentPath);
    if (!parent || parent->fSubKeys.count(text::FoldCase(key->fName))) continue;
    key->fParent = parent.get();
    parent->fSubKeys[text::FoldCase(key->fName)] = key;
  }
  fBatch = false;
}

bool RegistryHive::ParseRootPath(std::u16string_view path, std::shared_ptr<RegistryKey>* root,
                                 std::vector<std::u16string_view>* components) {
  std::vector<std::u16string_view> parts = SplitComponents(path);
  components->clear();
  size_t first = 1;
  bool classes = false, currentUser = false;
  if (parts.empty()) return false;
  if (path.front() == u'\\') {
    // Kernel form: \Registry\Machine\..., \Registry\User\...
    if (parts.size() < 2 || !text::EqualsNoCase(parts[0], u"Registry")) return false;
    if (text::EqualsNoCase(parts[1], u"Machine"))
      *root = fMachine;
    else if (text::EqualsNoCase(parts[1], u"User"))
      *root = fUsers;
    else
      return false;
    first = 2;
  } else {
    std::u16string_view r = parts[0];
    if (text::EqualsNoCase(r, u"HKEY_LOCAL_MACHINE") || text::EqualsNoCase(r, u"HKLM")) {
      *root = fMachine;
    } else if (text::EqualsNoCase(r, u"HKEY_USERS") || text::EqualsNoCase(r, u"HKU")) {
      *root = fUsers;
    } else if (text::EqualsNoCase(r, u"HKEY_CURRENT_USER") || text::EqualsNoCase(r, u"HKCU")) {
      *root = fUsers;
      currentUser = true;
    } else if (text::EqualsNoCase(r, u"HKEY_CLASSES_ROOT") || text::EqualsNoCase(r, u"HKCR")) {
      *root = fMachine;
      classes = true;
    } else {
      return false;
    }
  }
  if (currentUser) components->push_back(kCurrentUserSid);
  if (classes) {
    components->push_back(u"SOFTWARE");
    components->push_back(u"Classes");
  }
  for (size_t i = first; i < parts.size(); ++i) components->push_back(parts[i]);
  return true;
}

std::shared_ptr<RegistryKey> RegistryHive::Find(const std::shared_ptr<RegistryKey>& base,
                                                const std::vector<std::u16string_view>& components) {
  std::shared_ptr<RegistryKey> key = base;
  for (auto name : components) {
    if (!key) return nullptr;
    auto it = key->fSubKeys.find(text::FoldCase(name));
    if (it == key->fSubKeys.end()) return nullptr;
    key = it->second;
  }
  return key;
}

std::shared_ptr<RegistryKey> RegistryHive::FindPath(std::u16string_view path) {
  std::shared_ptr<RegistryKey> root;
  std::vector<std::u16string_view> components;
  if (!ParseRootPath(path, &root, &components)) return nullptr;
  return Find(root, components);
}

LONG RegistryHive::Create(const std::shared_ptr<RegistryKey>& base,
                          const std::vector<std::u16string_view>& components, DWORD options,
                          std::shared_ptr<RegistryKey>* result, bool* created) {
  if (created) *created = false;
  if (!base || base->fDeleted) return ERROR_KEY_DELETED;
  for (auto name : components)
    if (name.size() > 255) return ERROR_INVALID_PARAMETER;
  bool wantVolatile = (options & REG_OPTION_VOLATILE) != 0;
  std::shared_ptr<RegistryKey> key = base;
  std::shared_ptr<RegistryKey> firstNew;  // top of the new chain, for undo
  RegistryKey* firstNewParent = nullptr;
  for (auto name : components) {
    std::u16string folded = text::FoldCase(name);
    auto it = key->fSubKeys.find(folded);
    if (it != key->fSubKeys.end()) {
      key = it->second;
      continue;
    }
    if (key->fVolatile && !wantVolatile) {
      if (firstNew) firstNewParent->fSubKeys.erase(text::FoldCase(firstNew->fName));
      return ERROR_CHILD_MUST_BE_VOLATILE;
    }
    auto sub = std::make_shared<RegistryKey>();
    sub->fName = std::u16string(name);
    sub->fParent = key.get();
    sub->fVolatile = wantVolatile || key->fVolatile;
    sub->fLastWrite = Clock::WallTime();
    key->fSubKeys.emplace(folded, sub);
    key->fLastWrite = sub->fLastWrite;
    if (!firstNew) {
      firstNew = sub;
      firstNewParent = key.get();
    }
    key = sub;
  }
  if (firstNew && !firstNew->fVolatile && !Save()) {
    firstNewParent->fSubKeys.erase(text::FoldCase(firstNew->fName));
    MarkDeleted(*firstNew);
    return ERROR_CANTWRITE;
  }
  // Once one component was new, every one below it is too.
  if (created) *created = firstNew != nullptr;
  if (result) *result = key;
  return ERROR_SUCCESS;
}

LONG RegistryHive::SetValue(RegistryKey* key, std::u16string_view name, DWORD type, const void* data,
                            size_t size) {
  if (!key || key->fDeleted) return ERROR_KEY_DELETED;
  if (name.size() > 16383) return ERROR_INVALID_PARAMETER;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  RegistryValue* existing = key->FindValue(name);
  RegistryValue old;
  bool had = existing != nullptr;
  if (had) {
    old = *existing;
    existing->type = type;
    existing->data.assign(bytes, bytes + size);
  } else {
    key->fValues.push_back(RegistryValue{std::u16string(name), type, std::vector<BYTE>(bytes, bytes + size)});
  }
  int64_t previousWrite = key->fLastWrite;
  key->fLastWrite = Clock::WallTime();
  if (!key->fVolatile && !Save()) {
    if (had)
      *key->FindValue(name) = old;
    else
      key->fValues.pop_back();
    key->fLastWrite = previousWrite;
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

LONG RegistryHive::DeleteValue(RegistryKey* key, std::u16string_view name) {
  if (!key || key->fDeleted) return ERROR_KEY_DELETED;
  for (size_t i = 0; i < key->fValues.size(); ++i) {
    if (!text::EqualsNoCase(key->fValues[i].name, name)) continue;
    RegistryValue old = key->fValues[i];
    key->fValues.erase(key->fValues.begin() + static_cast<long>(i));
    if (!key->fVolatile && !Save()) {
      key->fValues.insert(key->fValues.begin() + static_cast<long>(i), old);
      return ERROR_CANTWRITE;
    }
    key->fLastWrite = Clock::WallTime();
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegistryHive::DeleteKey(const std::shared_ptr<RegistryKey>& key, bool recursive) {
  if (!key || key->fDeleted) return ERROR_KEY_DELETED;
  if (key->fPinned || !key->fParent) return ERROR_ACCESS_DENIED;
  if (!recursive && !key->fSubKeys.empty()) return ERROR_ACCESS_DENIED;
  // Refuse when a predefined key lies below.
  std::vector<RegistryKey*> stack{key.get()};
  while (!stack.empty()) {
    RegistryKey* k = stack.back();
    stack.pop_back();
    if (k->fPinned) return ERROR_ACCESS_DENIED;
    for (auto& [folded, sub] : k->fSubKeys) stack.push_back(sub.get());
  }
  RegistryKey* parent = key->fParent;
  std::u16string folded = text::FoldCase(key->fName);
  parent->fSubKeys.erase(folded);
  if (!key->fVolatile && !Save()) {
    parent->fSubKeys.emplace(folded, key);
    return ERROR_CANTWRITE;
  }
  parent->fLastWrite = Clock::WallTime();
  MarkDeleted(*key);
  return ERROR_SUCCESS;
}

LONG RegistryHive::DeleteChildren(RegistryKey* key) {
  if (!key || key->fDeleted) return ERROR_KEY_DELETED;
  for (auto& [folded, sub] : key->fSubKeys) {
    std::vector<RegistryKey*> stack{sub.get()};
    while (!stack.empty()) {
      RegistryKey* k = stack.back();
      stack.pop_back();
      if (k->fPinned) return ERROR_ACCESS_DENIED;
      for (auto& [f, s] : k->fSubKeys) stack.push_back(s.get());
    }
  }
  auto oldSubKeys = std::move(key->fSubKeys);
  auto oldValues = std::move(key->fValues);
  key->fSubKeys.clear();
  key->fValues.clear();
  if (!Save()) {
    key->fSubKeys = std::move(oldSubKeys);
    key->fValues = std::move(oldValues);
    return ERROR_CANTWRITE;
  }
  for (auto& [folded, sub] : oldSubKeys) MarkDeleted(*sub);
  key->fLastWrite = Clock::WallTime();
  return ERROR_SUCCESS;
}

std::u16string RegistryHive::PathOf(const RegistryKey* key) const {
  std::vector<const RegistryKey*> chain;
  for (const RegistryKey* k = key; k; k = k->fParent) chain.push_back(k);
  std::u16string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += u'\\';
    path += (*it)->fName;
  }
  return path;
}

std::string RegistryHive::ExportText() const {
  std::string out = kHeader;
  out += "\r\n";
  for (const auto& root : {fMachine, fUsers}) {
    if (!root) continue;
    ExportKey(out, *root, root->fName, !root->fValues.empty());
  }
  out += "\r\n";
  return out;
}

bool RegistryHive::Save() {
  if (fBatch) return true;
  std::string path = HivePath();
  bool ok = WriteFileAtomically(path, ExportText());
  fLastSaveOk = ok;
  struct stat st;
  if (ok && stat(path.c_str(), &st) == 0) {
    fFileIno = st.st_ino;
    fFileSize = st.st_size;
    fFileMtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return ok;
}

LONG RegistryHive::ImportText(std::string_view text, int* badLine) {
  // Applies the text without writing the hive per line; one save at the end
  // when anything changed (a load from the file itself saves nothing).
  bool outerBatch = fBatch;
  fBatch = true;
  LONG result = ERROR_SUCCESS;
  if (badLine) *badLine = 0;
  auto fail = [&](int line, LONG error) {
    if (result == ERROR_SUCCESS) {
      result = error;
      if (badLine) *badLine = line;
    }
  };

  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::shared_ptr<RegistryKey> current;
  bool sawHeader = false;
  bool changed = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    int lineNo = static_cast<int>(n) + 1;
    std::string_view line = Trim(lines[n]);
    if (line.empty() || line[0] == ';') continue;
    if (!sawHeader) {
      sawHeader = true;
      if (line == kHeader || line == "REGEDIT4") continue;
      fail(lineNo, ERROR_BADKEY);
    }
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      if (close == std::string_view::npos) {
        fail(lineNo, ERROR_BADKEY);
        current.reset();
        continue;
      }
      bool remove = line.size() > 1 && line[1] == '-';
      std::u16string path = Widen(line.substr(remove ? 2 : 1, close - (remove ? 2 : 1)));
      std::shared_ptr<RegistryKey> root;
      std::vector<std::u16string_view> components;
      current.reset();
      if (!ParseRootPath(path, &root, &components)) {
        fail(lineNo, ERROR_BADKEY);
        continue;
      }
      if (remove) {
        std::shared_ptr<RegistryKey> key = Find(root, components);
        if (key && key->fParent && !key->fPinned) {
          key->fParent->fSubKeys.erase(text::FoldCase(key->fName));
          MarkDeleted(*key);
          changed = true;
        }
        continue;
      }
      bool created = false;
      Create(root, components, REG_OPTION_NON_VOLATILE, &current, &created);
      changed = changed || created;
      continue;
    }
    if (!current) {
      fail(lineNo, ERROR_BADKEY);
      continue;
    }
    // A value line: "name"=... or @=...
    std::string name;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] == '"') {
      if (!ReadQuoted(line, pos, &name)) {
        fail(lineNo, ERROR_INVALID_DATA);
        continue;
      }
    } else {
      fail(lineNo, ERROR_INVALID_DATA);
      continue;
    }
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || line[pos] != '=') {
      fail(lineNo, ERROR_INVALID_DATA);
      continue;
    }
    ++pos;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string_view rest = line.substr(pos);
    std::u16string valueName = Widen(name);
    if (rest == "-") {
      if (current->FindValue(valueName)) {
        DeleteValue(current.get(), valueName);
        changed = true;
      }
      continue;
    }
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!rest.empty() && rest[0] == '"') {
      std::string value;
      size_t p = 0;
      if (!ReadQuoted(rest, p, &value) || !Trim(rest.substr(p)).empty()) {
        fail(lineNo, ERROR_INVALID_DATA);
        continue;
      }
      type = REG_SZ;
      data = RegistryStringData(Widen(value));
    } else if (rest.substr(0, 6) == "dword:") {
      std::string digits(Trim(rest.substr(6)));
      char* end = nullptr;
      unsigned long v = std::strtoul(digits.c_str(), &end, 16);
      if (digits.empty() || digits.size() > 8 || *end != 0) {
        fail(lineNo, ERROR_INVALID_DATA);
        continue;
      }
      type = REG_DWORD;
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>(v >> (8 * i)));
    } else if (rest.substr(0, 3) == "hex") {
      size_t colon = rest.find(':');
      if (colon == std::string_view::npos) {
        fail(lineNo, ERROR_INVALID_DATA);
        continue;
      }
      std::string_view kind = rest.substr(3, colon - 3);
      type = REG_BINARY;
      if (!kind.empty()) {
        if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')') {
          fail(lineNo, ERROR_INVALID_DATA);
          continue;
        }
        std::string digits(kind.substr(1, kind.size() - 2));
        char* end = nullptr;
        type = static_cast<DWORD>(std::strtoul(digits.c_str(), &end, 16));
        if (digits.empty() || *end != 0) {
          fail(lineNo, ERROR_INVALID_DATA);
          continue;
        }
      }
      // Join continuation lines ("...,\" then "  xx,...").
      std::string hex(rest.substr(colon + 1));
      while (!hex.empty() && hex.back() == '\\' && n + 1 < lines.size()) {
        hex.pop_back();
        hex += Trim(lines[++n]);
      }
      if (!ParseHexBytes(hex, &data)) {
        fail(lineNo, ERROR_INVALID_DATA);
        continue;
      }
    } else {
      fail(lineNo, ERROR_INVALID_DATA);
      continue;
    }
    RegistryValue* existing = current->FindValue(valueName);
    if (!existing || existing->type != type || existing->data != data) {
      SetValue(current.get(), valueName, type, data.data(), data.size());
      changed = true;
    }
  }
  fBatch = outerBatch;
  if (changed && !Save()) return ERROR_CANTWRITE;
  return result;
}

// ---- the path-based calls ------------------------------------------------

std::u16string_view CurrentUserSid() { return kCurrentUserSid; }

namespace {
// Resolves the existing part of a path with stored case; the rest as given.
std::u16string CanonicalPath(RegistryHive& hive, std::u16string_view path) {
  std::shared_ptr<RegistryKey> root;
  std::vector<std::u16string_view> components;
  if (!hive.ParseRootPath(path, &root, &components)) return {};
  std::u16string out = root->fName;
  RegistryKey* key = root.get();
  for (auto name : components) {
    RegistryKey* sub = key ? key->FindSubKey(name) : nullptr;
    out += u'\\';
    out += sub ? std::u16string_view(sub->fName) : name;
    key = sub;
  }
  return out;
}
}  // namespace

std::u16string RegistryCanonicalPath(std::u16string_view keyPath) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  return CanonicalPath(hive, keyPath);
}

LONG RegistryCreateKey(std::u16string_view keyPath, DWORD options, bool* created) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, true);
  std::shared_ptr<RegistryKey> root;
  std::vector<std::u16string_view> components;
  if (created) *created = false;
  if (!hive.ParseRootPath(keyPath, &root, &components)) return ERROR_INVALID_PARAMETER;
  bool existed = hive.Find(root, components) != nullptr;
  LONG result = hive.Create(root, components, options, nullptr, nullptr);
  if (created) *created = result == ERROR_SUCCESS && !existed;
  return result;
}

LONG RegistryOpenKey(std::u16string_view keyPath) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  std::shared_ptr<RegistryKey> root;
  std::vector<std::u16string_view> components;
  if (!hive.ParseRootPath(keyPath, &root, &components)) return ERROR_INVALID_PARAMETER;
  return hive.Find(root, components) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

namespace {
template <class F>
LONG WithKey(std::u16string_view keyPath, bool write, F&& f) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, write);
  std::shared_ptr<RegistryKey> root;
  std::vector<std::u16string_view> components;
  if (!hive.ParseRootPath(keyPath, &root, &components)) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<RegistryKey> key = hive.Find(root, components);
  if (!key) return ERROR_FILE_NOT_FOUND;
  return f(hive, key);
}
}  // namespace

LONG RegistryQueryKeyInfo(std::u16string_view keyPath, RegistryKeyInfo* info) {
  return WithKey(keyPath, false, [&](RegistryHive&, const std::shared_ptr<RegistryKey>& key) -> LONG {
    RegistryKeyInfo i;
    i.name = key->fName;
    i.subKeys = static_cast<DWORD>(key->fSubKeys.size());
    i.values = static_cast<DWORD>(key->fValues.size());
    for (auto& [folded, sub] : key->fSubKeys)
      i.maxSubKeyNameUnits = std::max<DWORD>(i.maxSubKeyNameUnits, static_cast<DWORD>(sub->fName.size()));
    for (auto& v : key->fValues) {
      i.maxValueNameUnits = std::max<DWORD>(i.maxValueNameUnits, static_cast<DWORD>(v.name.size()));
      i.maxValueBytes = std::max<DWORD>(i.maxValueBytes, static_cast<DWORD>(v.data.size()));
    }
    i.lastWriteTime = key->fLastWrite;
    i.isVolatile = key->fVolatile;
    if (info) *info = std::move(i);
    return ERROR_SUCCESS;
  });
}

LONG RegistryQueryValue(std::u16string_view keyPath, std::u16string_view valueName, RegistryValue* value) {
  return WithKey(keyPath, false, [&](RegistryHive&, const std::shared_ptr<RegistryKey>& key) -> LONG {
    RegistryValue* v = key->FindValue(valueName);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (value) *value = *v;
    return ERROR_SUCCESS;
  });
}

LONG RegistrySetValue(std::u16string_view keyPath, std::u16string_view valueName, DWORD type, const void* data,
                      size_t size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  return WithKey(keyPath, true, [&](RegistryHive& hive, const std::shared_ptr<RegistryKey>& key) {
    return hive.SetValue(key.get(), valueName, type, data, size);
  });
}

LONG RegistryDeleteValue(std::u16string_view keyPath, std::u16string_view valueName) {
  return WithKey(keyPath, true, [&](RegistryHive& hive, const std::shared_ptr<RegistryKey>& key) {
    return hive.DeleteValue(key.get(), valueName);
  });
}

LONG RegistryDeleteKey(std::u16string_view keyPath, bool recursive) {
  return WithKey(keyPath, true, [&](RegistryHive& hive, const std::shared_ptr<RegistryKey>& key) {
    return hive.DeleteKey(key, recursive);
  });
}

LONG RegistryEnumKey(std::u16string_view keyPath, DWORD index, std::u16string* name) {
  return WithKey(keyPath, false, [&](RegistryHive&, const std::shared_ptr<RegistryKey>& key) -> LONG {
    if (index >= key->fSubKeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->fSubKeys.begin();
    std::advance(it, index);
    if (name) *name = it->second->fName;
    return ERROR_SUCCESS;
  });
}

LONG RegistryEnumValue(std::u16string_view keyPath, DWORD index, RegistryValue* value) {
  return WithKey(keyPath, false, [&](RegistryHive&, const std::shared_ptr<RegistryKey>& key) -> LONG {
    if (index >= key->fValues.size()) return ERROR_NO_MORE_ITEMS;
    if (value) *value = key->fValues[index];
    return ERROR_SUCCESS;
  });
}

LONG RegistrySubKeys(std::u16string_view keyPath, std::vector<std::u16string>* names) {
  return WithKey(keyPath, false, [&](RegistryHive&, const std::shared_ptr<RegistryKey>& key) -> LONG {
    names->clear();
    for (auto& [folded, sub] : key->fSubKeys) names->push_back(sub->fName);
    return ERROR_SUCCESS;
  });
}

LONG RegistryValues(std::u16string_view keyPath, std::vector<RegistryValue>* values) {
  return WithKey(keyPath, false, [&](RegistryHive&, const std::shared_ptr<RegistryKey>& key) -> LONG {
    *values = key->fValues;
    return ERROR_SUCCESS;
  });
}

std::vector<BYTE> RegistryStringData(std::u16string_view text) {
  std::vector<BYTE> data;
  data.reserve(text.size() * 2 + 2);
  for (char16_t u : text) {
    data.push_back(static_cast<BYTE>(u & 0xFF));
    data.push_back(static_cast<BYTE>(u >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

std::vector<BYTE> RegistryMultiStringData(const std::vector<std::u16string>& texts) {
  std::vector<BYTE> data;
  for (const auto& t : texts) {
    if (t.empty()) continue;  // an empty string would end the list early
    auto part = RegistryStringData(t);
    data.insert(data.end(), part.begin(), part.end());
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

std::u16string RegistryDataToString(const std::vector<BYTE>& data) {
  std::u16string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    text += u;
  }
  return text;
}

std::vector<std::u16string> RegistryDataToMultiString(const std::vector<BYTE>& data) {
  std::vector<std::u16string> texts;
  std::u16string current;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (u != 0) {
      current += u;
      continue;
    }
    if (current.empty()) break;
    texts.push_back(std::move(current));
    current.clear();
  }
  if (!current.empty()) texts.push_back(std::move(current));
  return texts;
}

void ReloadRegistry() { RegistryHive::Instance().Reload(); }

bool FlushRegistry() {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  return hive.LastSaveOk();
}

std::string RegistryHivePath() { return RegistryHive::Instance().HivePath(); }

std::string RegistryExportText() {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, false);
  return hive.ExportText();
}

LONG RegistryImportText(std::string_view text, int* badLine) {
  RegistryHive& hive = RegistryHive::Instance();
  RegistryHive::Transaction tx(hive, true);
  return hive.ImportText(DecodeFileText(std::string(text)), badLine);
}

}  // namespace platform
