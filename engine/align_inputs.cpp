#include "engine/align_inputs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/file.h"
#include "platform/utf8_paths.h"

namespace velmo {
namespace fs = std::filesystem;

const std::vector<std::string> kMediaExtensions = {
    // audio
    "wav", "wave", "bwf", "rf64", "aif", "aiff", "aifc", "caf", "flac", "mp3", "m4a", "aac", "ogg", "oga",
    "opus", "wma",
    // video
    "mov", "mp4", "m4v", "mxf", "mts", "m2ts", "avi", "mkv", "webm", "mpg", "mpeg", "3gp", "wmv", "dv"};

namespace {

std::string lower(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

bool is_hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Editing programs and cameras keep low-resolution copies in such folders.
bool is_proxy_folder(const std::string& name) {
  const std::string n = lower(name);
  return n == "proxy" || n == "proxies" || n == "proxy media";
}

// The folder as a person named it, without a trailing separator, so that
// its own name is its last part ("shoot/" and "shoot" both give "shoot").
fs::path named_folder(const fs::path& given) {
  fs::path folder = fs::absolute(given).lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();
  return folder;
}

struct Gathering {
  DeviceBy deviceBy;
  AlignInputs inputs;
  std::set<std::string> taken;  // absolute paths already listed
};

void take(Gathering& g, const fs::path& file, const std::string& id, const std::string& folderDevice) {
  const std::string path = path_to_utf8(fs::absolute(file).lexically_normal());
  if (!g.taken.insert(path).second) {
    g.inputs.warnings.push_back(path + " was named twice; it is read once");
    return;
  }
  g.inputs.clips.push_back({id, path, g.deviceBy == DeviceBy::file ? id : folderDevice});
}

void gather_folder(Gathering& g, const fs::path& given) {
  const fs::path root = named_folder(given);
  const std::string rootName = path_to_utf8(root.filename());
  std::vector<std::pair<std::string, fs::path>> found;  // id, file
  std::error_code ec;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    const fs::directory_entry& entry = *walk;
    const std::string name = path_to_utf8(entry.path().filename());
    std::error_code kindError;
    if (entry.is_directory(kindError)) {
      if (is_hidden(name) || is_proxy_folder(name)) walk.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(kindError)) continue;
    if (is_hidden(name) || !has_media_extension(name)) {
      ++g.inputs.skippedFiles;
      continue;
    }
    found.emplace_back(path_to_utf8(entry.path().lexically_relative(root), true), entry.path());
  }
  if (ec) g.inputs.warnings.push_back("could not search all of " + path_to_utf8(root) + ": " + ec.message());
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [id, file] : found) {
    const std::size_t slash = id.find('/');
    take(g, file, id, slash == std::string::npos ? rootName : id.substr(0, slash));
  }
}

// Two files of one size compared a block at a time, so that copies of long
// recordings are never held in memory whole.
bool same_bytes(const std::string& a, const std::string& b) {
  InputFile fa, fb;
  if (!fa.open(a, InputFile::Buffering::off) || !fb.open(b, InputFile::Buffering::off)) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    const std::size_t ga = fa.read(ba.data(), ba.size());
    const std::size_t gb = fb.read(bb.data(), bb.size());
    if (ga != gb || std::memcmp(ba.data(), bb.data(), ga) != 0) return false;
    if (ga == 0) return true;
  }
}

}  // namespace

bool has_media_extension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = lower(name.substr(dot + 1));
  return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) != kMediaExtensions.end();
}

AlignInputs gather_inputs(const std::vector<std::string>& paths, DeviceBy deviceBy) {
  Gathering g{deviceBy, {}, {}};
  for (const std::string& text : paths) {
    const fs::path given = path_from_utf8(text);
    std::error_code ec;
    if (fs::is_directory(given, ec)) {
      gather_folder(g, given);
      continue;
    }
    // A named file, or something that is not there: it is listed, and the
    // reading says what is wrong with it.
    const fs::path file = fs::absolute(given).lexically_normal();
    take(g, file, path_to_utf8(file.filename()), path_to_utf8(file.parent_path().filename()));
  }
  return std::move(g.inputs);
}

std::vector<std::string> duplicate_file_warnings(const std::vector<ClipInput>& clips) {
  std::map<std::uint64_t, std::vector<std::size_t>> bySize;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    InputFile file;
    std::uint64_t size = 0;
    if (file.open(clips[c].path) && file.size(size) && size > 0) bySize[size].push_back(c);
  }
  std::vector<std::string> warnings;
  for (const auto& [size, same] : bySize) {
    std::vector<bool> reported(same.size(), false);
    for (std::size_t i = 0; i < same.size(); ++i) {
      for (std::size_t j = i + 1; j < same.size(); ++j) {
        if (reported[j] || !same_bytes(clips[same[i]].path, clips[same[j]].path)) continue;
        reported[j] = true;
        warnings.push_back(clips[same[j]].id + " is a copy of " + clips[same[i]].id +
                           " (same bytes): the two match each other perfectly");
      }
    }
  }
  return warnings;
}

}  // namespace velmo
