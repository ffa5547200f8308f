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
  if (folder.size() <= kInstallSuffix.size() || !folder.ends_with(kInstallSuffix)) return false;
  if (folder.find_first_of(u"*?") != std::u16string_view::npos) return false;
  const bool rooted = is_separator(folder[0]);
  const bool onDrive = folder.size() >= 3 && is_drive_letter(folder[0]) && folder[1] == u':' &&
                       is_separator(folder[2]);
  return rooted || onDrive;
}

std::u16string probe_command_line(std::u16string_view installFolder) {
  std::u16string line = u"\"";
  line += installFolder;
  line += u"\\bin\\velmo.exe\" version";
  return line;
}

}  // namespace velmo::setup
