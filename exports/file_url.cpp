/*
 * Handles paths as text, without asking the file system: it recognises absolute paths, joins
 * relative ones to a base and forms file URLs. Windows paths are told by their shape on every
 * platform, and that test decides which separators count.
 */
#include "exports/file_url.h"

namespace velmo {
namespace {

// "D:\a" and "D:/a" qualify; "D:" and "D:a" do not, as a separator must follow the colon.
bool is_drive_path(const std::string& path) {
  const unsigned char letter = path.empty() ? 0 : static_cast<unsigned char>(path[0]);
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool is_unc_path(const std::string& path) { return path.size() > 2 && path[0] == '\\' && path[1] == '\\'; }

// Works on bytes, so a UTF-8 "é" becomes %C3%A9 and a space %20. Slashes stay, which keeps the
// path's structure.
void append_encoded(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

}  // namespace

bool is_windows_path(const std::string& path) { return is_drive_path(path) || is_unc_path(path); }

bool is_absolute_path(const std::string& path) {
  return is_windows_path(path) || (!path.empty() && path[0] == '/');
}

std::string absolute_path(const std::string& path, const std::string& base) {
  if (is_absolute_path(path) || base.empty()) return path;
  // The base's style decides: "a.mov" on "C:\x" gives "C:\x\a.mov", on "/x" it gives "/x/a.mov".
  const char separator = is_windows_path(base) ? '\\' : '/';
  const char last = base.back();
  return (last == '/' || last == '\\') ? base + path : base + separator + path;
}

std::string forward_slashes(const std::string& path) {
  // Elsewhere a backslash is an ordinary character of a file name and must not become a separator.
  if (!is_windows_path(path)) return path;
  std::string out = path;
  for (char& ch : out)
    if (ch == '\\') ch = '/';
  return out;
}

std::string file_url(const std::string& path, UrlHost host) {
  const std::string slashed = forward_slashes(path);
  std::string url = "file://";
  if (is_unc_path(path)) {
    append_encoded(url, slashed.substr(2));  // "//server/share/..." names the host itself
    return url;
  }
  if (host == UrlHost::localhost) url += "localhost";
  if (is_drive_path(path)) {
    url += '/';
    // Added unencoded, because append_encoded would turn the colon into %3A.
    url += slashed.substr(0, 2);  // "D:"
    append_encoded(url, slashed.substr(2));
  } else {
    // Without a leading slash, the first part of the path would be read as the URL's host.
    if (slashed.empty() || slashed[0] != '/') url += '/';
    append_encoded(url, slashed);
  }
  return url;
}

std::string file_name(const std::string& path) {
  // A path that ends in a separator gives an empty name.
  const std::size_t slash = path.find_last_of(is_windows_path(path) ? "/\\" : "/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace velmo
