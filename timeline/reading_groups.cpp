#include "timeline/reading_groups.h"

#include <cctype>

namespace velmo {

std::string volume_key(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':')
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share\...: the key runs up to the backslash after the share.
    const std::size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos) return path;
    const std::size_t shareEnd = path.find('\\', serverEnd + 1);
    if (shareEnd == std::string::npos) return path;
    return path.substr(0, shareEnd);
  }
  return "?";
}

ReadingGroups group_by_volume(const std::vector<ClipInput>& clips) {
  ReadingGroups groups;
  for (std::uint64_t c = 0; c < clips.size(); ++c) groups[volume_key(clips[c].path)].push_back(c);
  return groups;
}

}  // namespace velmo
