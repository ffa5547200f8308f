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
// holds no wildcard the shell would expand. Whatever APPDATA holds, the
// recursive delete can then only reach a folder named for this panel.
bool is_install_folder(std::u16string_view folder);

// The probe's command line: the quoted engine path and a command that starts
// the engine and ends it with exit code 0 without reading any input.
std::u16string probe_command_line(std::u16string_view installFolder);

}  // namespace velmo::setup
