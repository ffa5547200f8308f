// Media paths as the interchange formats want them. Paths are UTF-8 and may
// be POSIX ("/media/a b.mov") or Windows ("D:\Shoot\a.mov", "\\nas\share\a.mov")
// whatever system writes the export, because a result may travel.
//
//   file_url("D:\\Shoot\\café 1.mov", UrlHost::localhost)
//     == "file://localhost/D:/Shoot/caf%C3%A9%201.mov"
#pragma once

#include <string>

namespace velmo {

// file://localhost/... is what the older editors' XML carries; file:///...
// is the plain form. A UNC path names its own host either way.
enum class UrlHost { localhost, empty };

// A drive letter with a colon and a slash, or a UNC path (two backslashes).
bool is_windows_path(const std::string& path);

bool is_absolute_path(const std::string& path);

// path when it is absolute, otherwise base + separator + path.
std::string absolute_path(const std::string& path, const std::string& base);

// Every byte except letters, digits, "-._~" and "/" percent-encoded (UTF-8
// bytes one by one); Windows back slashes become forward slashes and the
// drive's colon stays as it is.
std::string file_url(const std::string& path, UrlHost host);

// The path with forward slashes only (Windows paths); POSIX paths unchanged.
std::string forward_slashes(const std::string& path);

// The last component of the path, after the last slash or back slash.
std::string file_name(const std::string& path);

}  // namespace velmo
