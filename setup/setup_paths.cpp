/*
 * Builds the paths the installer deletes, fills and runs, and the command line for its probe, as
 * text alone. install_folder_of appends the suffix without judging its input, so its result must
 * pass is_install_folder before a delete or copy uses it. folders_below_app_data then splits the
 * same suffix into the folders to check for links.
 */
#include "setup/setup_paths.h"

namespace velmo::setup {
namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string setup_folder_of(std::u16string_view ownPath) {
  const std::size_t cut = ownPath.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return std::u16string(ownPath);
  return std::u16string(ownPath.substr(0, cut));
}

std::u16string install_folder_of(std::u16string_view appData) {
  std::u16string folder(appData);
  folder += kInstallSuffix;
  return folder;
}

bool is_install_folder(std::u16string_view folder) {
  // An empty APPDATA yields the bare suffix, which starts with a backslash and would pass as
  // rooted below; "<=" refuses it.
  if (folder.size() <= kInstallSuffix.size() || !folder.ends_with(kInstallSuffix)) return false;
  if (folder.find_first_of(u"*?\"") != std::u16string_view::npos) return false;
  for (char16_t c : folder) {
    if (c < u' ' || c == u'\x7F') return false;
  }
  const bool rooted = is_separator(folder[0]);
  const bool onDrive =
      folder.size() >= 3 && is_drive_letter(folder[0]) && folder[1] == u':' && is_separator(folder[2]);
  return rooted || onDrive;
}

std::vector<std::u16string> folders_below_app_data(std::u16string_view installFolder) {
  std::vector<std::u16string> folders;
  if (!installFolder.ends_with(kInstallSuffix)) return folders;
  const std::size_t appDataLength = installFolder.size() - kInstallSuffix.size();
  // Starting at 1 leaves out APPDATA itself: C:\R gives C:\R\Adobe, then C:\R\Adobe\CEP and so on.
  // The end test comes first, so the suffix is not read past its last unit.
  for (std::size_t at = 1; at <= kInstallSuffix.size(); ++at) {
    if (at == kInstallSuffix.size() || kInstallSuffix[at] == u'\\')
      folders.emplace_back(installFolder.substr(0, appDataLength + at));
  }
  return folders;
}

std::u16string engine_path(std::u16string_view installFolder) {
  std::u16string path(installFolder);
  path += u"\\bin\\velmo.exe";
  return path;
}

std::u16string command_line_of(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (const std::u16string& argument : arguments) {
    if (!line.empty()) line += u' ';
    line += u'"';
    // Backslashes are held back until the next character decides their number: a\b keeps one,
    // while one before a quote becomes three.
    std::size_t backslashes = 0;
    for (char16_t c : argument) {
      if (c == u'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes count as escapes only before a quote: there they are
      // doubled, and the quote itself escaped.
      line.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
      backslashes = 0;
      line += c;
    }
    // Before the closing quote, too.
    line.append(2 * backslashes, u'\\');
    line += u'"';
  }
  return line;
}

}  // namespace velmo::setup
