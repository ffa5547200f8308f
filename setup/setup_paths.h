// The installer's paths, formed from APPDATA and from the program's own
// location. Pure text work on UTF-16 paths with Windows separators; nothing
// here touches the file system.
//
//   std::u16string folder = install_folder_of(u"C:\\Users\\ana\\AppData\\Roaming");
//   if (!is_install_folder(folder)) { ... }  // odd APPDATA: refuse, delete nothing
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::setup {

// Buffer size, in UTF-16 units, for APPDATA and the program's own path.
inline constexpr std::size_t kPathUnits = 520;

// Where the host looks for the panel, below the AppData folder.
inline constexpr std::u16string_view kInstallSuffix = u"\\Adobe\\CEP\\extensions\\com.quorrin.orvane";

// The folder holding the program: its path cut before the last backslash or
// forward slash, the whole path when it has neither.
std::u16string setup_folder_of(std::u16string_view ownPath);

std::u16string install_folder_of(std::u16string_view appData);

// True for a folder this installer may create, replace and delete: an
// absolute path (drive, UNC or rooted) that ends in the install suffix and
// holds no wildcard the shell would expand, no double quote and no control
// character (neither can be in a Windows folder name; either would let the
// path be read as more than one path or argument). Whatever APPDATA holds,
// the recursive delete can then only reach a folder named for this panel.
bool is_install_folder(std::u16string_view folder);

// The folders from the first one below APPDATA down to the install folder
// itself, in that order: the ones a delete or copy passes through.
std::vector<std::u16string> folders_below_app_data(std::u16string_view installFolder);

// The installed engine, and the argument that starts it and ends it with
// exit code 0 without reading any input.
std::u16string engine_path(std::u16string_view installFolder);
inline constexpr std::u16string_view kProbeArgument = u"version";

// A Windows command line whose parsing into arguments (the C runtime's rules)
// gives back exactly `arguments`: each is quoted, a quote inside is escaped,
// and backslashes are doubled where they stand before a quote.
std::u16string command_line_of(const std::vector<std::u16string>& arguments);

}  // namespace velmo::setup
