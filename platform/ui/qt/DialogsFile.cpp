// The open and save dialogs. A file-dialog handler (tests) answers them
// when set; otherwise, on a real screen, a Qt file dialog shows the
// machine's drives (the drive_* folders under the machine root); headless
// with no handler, every dialog is cancelled.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/ui/commdlg.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"

namespace {

thread_local DWORD tExtendedError = 0;

std::mutex gHandlerLock;
platform::ui::FileDialogHandler& Handler() {
  static auto* handler = new platform::ui::FileDialogHandler;
  return *handler;
}

std::u16string Bounded(LPCWSTR text, DWORD max) {
  std::u16string out;
  if (!text) return out;
  for (DWORD i = 0; i < max && text[i]; ++i) out += text[i];
  return out;
}

std::u16string Unbounded(LPCWSTR text) {
  std::u16string out;
  if (!text) return out;
  for (; *text; ++text) out += *text;
  return out;
}

// Display text and pattern pairs up to the empty string that ends the list.
std::vector<std::pair<std::u16string, std::u16string>> ParseFilters(LPCWSTR filter) {
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  if (!filter) return entries;
  while (*filter) {
    std::u16string display = Unbounded(filter);
    filter += display.size() + 1;
    std::u16string patterns = Unbounded(filter);
    filter += patterns.size() + 1;
    bool last = patterns.empty();
    entries.emplace_back(std::move(display), std::move(patterns));
    if (last) break;
  }
  return entries;
}

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// A host path under one of the machine's drives as a Windows path; empty
// for anything outside them.
std::u16string WindowsPathOf(const QString& hostPath) {
  QString root = QDir(QString::fromStdString(platform::MachineRoot())).absolutePath();
  QString path = QFileInfo(hostPath).absoluteFilePath();
  QString prefix = root + QStringLiteral("/drive_");
  if (!path.startsWith(prefix) || path.size() < prefix.size() + 1) return {};
  QChar drive = path.at(prefix.size()).toUpper();
  QString rest = path.mid(prefix.size() + 1);
  if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/'))) return {};
  rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
  if (rest.isEmpty()) rest = QStringLiteral("\\");
  return (QString(drive) + QLatin1Char(':') + rest).toStdU16String();
}

platform::ui::FileDialogAnswer ShowOnScreen(const platform::ui::FileDialogRequest& request) {
  QFileDialog dialog;
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
  if (!request.title.empty()) dialog.setWindowTitle(Q(request.title));
  QStringList filters;
  for (const auto& [display, patterns] : request.filters) {
    QString qtPatterns = Q(patterns);
    qtPatterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << Q(display) + QStringLiteral(" (") + qtPatterns + QLatin1Char(')');
  }
  if (!filters.isEmpty()) {
    // The entries' display texts already name their patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(filters);
    int index = std::clamp<int>(static_cast<int>(request.filterIndex), 1, filters.size()) - 1;
    dialog.selectNameFilter(filters.at(index));
  }
  std::string folder = request.initialDir.empty() ? std::string() : platform::HostPath(request.initialDir);
  if (folder.empty()) {
    folder = platform::MachineRoot() + "/drive_c";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  dialog.setDirectory(QString::fromStdString(folder));
  if (!request.file.empty()) dialog.selectFile(Q(request.file));
  platform::ui::FileDialogAnswer answer;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
  answer.path = WindowsPathOf(dialog.selectedFiles().first());
  if (answer.path.empty()) {
    tExtendedError = FNERR_INVALIDFILENAME;
    return answer;
  }
  answer.filterIndex = static_cast<DWORD>(std::max<qsizetype>(filters.indexOf(dialog.selectedNameFilter()), 0) + 1);
  return answer;
}

BOOL RunFileDialog(LPOPENFILENAMEW record, bool save) {
  tExtendedError = 0;
  if (!record) {
    tExtendedError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (record->lStructSize < OPENFILENAME_SIZE_VERSION_400W) {
    tExtendedError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!record->lpstrFile || record->nMaxFile == 0) {
    tExtendedError = CDERR_INITIALIZATION;
    return FALSE;
  }
  platform::ui::FileDialogRequest request;
  request.save = save;
  request.filters = ParseFilters(record->lpstrFilter);
  request.filterIndex = record->nFilterIndex ? record->nFilterIndex : 1;
  request.file = Bounded(record->lpstrFile, record->nMaxFile);
  request.initialDir = Unbounded(record->lpstrInitialDir);
  request.title = Unbounded(record->lpstrTitle);
  request.flags = record->Flags;

  platform::ui::FileDialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    handler = Handler();
  }
  platform::ui::FileDialogAnswer answer;
  if (handler) {
    answer = handler(request);
  } else if (!platform::ui::qt::IsHeadless()) {
    answer = ShowOnScreen(request);
  }
  if (answer.path.empty()) return FALSE;
  {
    // A chosen name without an extension takes the default one.
    const size_t slash = answer.path.find_last_of(u"\\/");
    const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
    const std::u16string defaultExtension = Unbounded(record->lpstrDefExt);
    if (!defaultExtension.empty() && answer.path.find(u'.', start) == std::u16string::npos)
      answer.path += u"." + defaultExtension;
  }

  if (answer.path.size() + 1 > record->nMaxFile) {
    // The units the path needs, in the buffer's first unit.
    record->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(answer.path.size() + 1, 0xFFFF));
    if (record->nMaxFile > 1) record->lpstrFile[1] = 0;
    tExtendedError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(record->lpstrFile, answer.path.c_str(), (answer.path.size() + 1) * sizeof(WCHAR));
  size_t slash = answer.path.find_last_of(u"\\/");
  size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = answer.path.find_last_of(u'.');
  record->nFileOffset = static_cast<WORD>(nameStart);
  record->nFileExtension =
      static_cast<WORD>(dot == std::u16string::npos || dot < nameStart ? answer.path.size() : dot + 1);
  if (record->lpstrFileTitle && record->nMaxFileTitle > 0) {
    std::u16string name = answer.path.substr(nameStart);
    size_t n = std::min<size_t>(name.size(), record->nMaxFileTitle - 1);
    std::memcpy(record->lpstrFileTitle, name.data(), n * sizeof(WCHAR));
    record->lpstrFileTitle[n] = 0;
  }
  DWORD entries = static_cast<DWORD>(std::max<size_t>(request.filters.size(), 1));
  record->nFilterIndex = std::clamp<DWORD>(answer.filterIndex, 1, entries);
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW record) { return RunFileDialog(record, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW record) { return RunFileDialog(record, true); }
DWORD CommDlgExtendedError() { return tExtendedError; }

void platform::ui::SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard<std::mutex> lock(gHandlerLock);
  Handler() = std::move(handler);
}
