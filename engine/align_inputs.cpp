#include "engine/align_inputs.h"

#include <algorithm>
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

// Folders that cameras and recorders write into a card, lower case. A folder
// holding one of them at its first level is a card. The generic names are
// also names people give their own folders, so around a named folder they
// count only next to a distinctive one (PRIVATE/M4ROOT/CLIP, PRIVATE holding
// AVCHD).
const std::set<std::string> kDistinctiveStructure = {"dcim",   "avchd",   "bdmv", "m4root",
                                                     "xdroot", "mp_root", "bpav", "avf_info"};
const std::set<std::string> kGenericStructure = {"private", "contents", "clip"};

// Card structure nests at most this deep (PRIVATE/AVCHD/BDMV/STREAM): a
// structure folder further up than that belongs to something else.
constexpr int kCardDepth = 4;

std::string lower(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

bool is_hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

bool in_set(const std::set<std::string>& names, const fs::path& folder) {
  return names.count(lower(path_to_utf8(folder.filename()))) != 0;
}

bool is_card_structure(const fs::path& folder) {
  return in_set(kDistinctiveStructure, folder) || in_set(kGenericStructure, folder);
}

// Editing programs and cameras keep low-resolution copies in such folders.
bool is_proxy_folder(const std::string& name) {
  const std::string n = lower(name);
  return n == "proxy" || n == "proxies" || n == "proxy media";
}

// The folder as a person named it, without a trailing separator, so that
// its own name is its last part ("shoot/" and "shoot" both give "shoot").
fs::path named_folder(const fs::path& given) {
  fs::path folder = full_path(given);
  if (folder.filename().empty()) folder = folder.parent_path();
  return folder;
}

bool holds_distinctive_structure(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (in_set(kDistinctiveStructure, it->path())) return true;
  return false;
}

// The card around folder when folder is, or lies inside, a card's structure
// (CANON_A for CANON_A/DCIM/100CANON); empty otherwise. The walk up passes a
// folder that is not structure only inside a distinctive one (100CANON in
// DCIM), so that a person's own folder named like structure further up
// (D:/Private/shoot) makes no card.
fs::path card_around(const fs::path& folder) {
  fs::path card, at = folder;
  for (int depth = 0; depth < kCardDepth && at.has_relative_path(); ++depth, at = at.parent_path()) {
    const bool distinctive = in_set(kDistinctiveStructure, at);
    if (distinctive ||
        (in_set(kGenericStructure, at) && (!card.empty() || in_set(kDistinctiveStructure, at.parent_path()) ||
                                           holds_distinctive_structure(at)))) {
      card = at.parent_path();
      continue;
    }
    if (!card.empty() || !in_set(kDistinctiveStructure, at.parent_path())) break;
  }
  return card;
}

class Gathering {
 public:
  explicit Gathering(DeviceBy deviceBy) : deviceBy_(deviceBy) {}

  void gather_folder(const fs::path& given);
  void gather_file(const fs::path& given);
  AlignInputs finish();

 private:
  struct Found {
    fs::path file;    // absolute
    fs::path device;  // the device's folder, absolute
  };

  bool is_card(const fs::path& folder);
  fs::path device_below(const fs::path& root, const fs::path& file);
  void take(const fs::path& file, const fs::path& device);

  DeviceBy deviceBy_;
  AlignInputs inputs_;
  std::vector<Found> found_;
  std::set<fs::path> taken_;
  std::map<fs::path, bool> cards_;  // folders looked at, and whether each is a card
};

bool Gathering::is_card(const fs::path& folder) {
  const auto known = cards_.find(folder);
  if (known != cards_.end()) return known->second;
  bool card = false;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && !card && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code kindError;
    card = it->is_directory(kindError) && is_card_structure(it->path());
  }
  return cards_[folder] = card;
}

// The device folder of a file found under root, which is not itself a card:
// the outermost card on the way down, or else the first folder below root.
fs::path Gathering::device_below(const fs::path& root, const fs::path& file) {
  const fs::path below = file.parent_path().lexically_relative(root);
  fs::path folder = root;
  for (const fs::path& part : below) {
    if (part == ".") break;
    folder /= part;
    if (is_card(folder)) return folder;
  }
  return below.empty() || *below.begin() == "." ? root : root / *below.begin();
}

void Gathering::take(const fs::path& file, const fs::path& device) {
  if (!taken_.insert(file).second) {
    inputs_.warnings.push_back(path_to_utf8(file) + " was named twice; it is read once");
    return;
  }
  found_.push_back({file, device});
}

void Gathering::gather_folder(const fs::path& given) {
  const fs::path root = named_folder(given);
  fs::path card = card_around(root);
  if (card.empty() && is_card(root)) card = root;
  std::vector<std::pair<std::string, fs::path>> files;  // path below root, file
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
      ++inputs_.skippedFiles;
      continue;
    }
    files.emplace_back(path_to_utf8(entry.path().lexically_relative(root), true), entry.path());
  }
  if (ec) inputs_.warnings.push_back("could not search all of " + path_to_utf8(root) + ": " + ec.message());
  std::sort(files.begin(), files.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [relative, file] : files) take(file, card.empty() ? device_below(root, file) : card);
}

// A named file, or something that is not there: it is listed, and the
// reading says what is wrong with it.
void Gathering::gather_file(const fs::path& given) {
  const fs::path file = full_path(given);
  const fs::path card = card_around(file.parent_path());
  take(file, card.empty() ? file.parent_path() : card);
}

// Labels for device folders: the folder's name, with as many parents as it
// takes for no two folders to share one.
std::map<fs::path, std::string> device_labels(const std::set<fs::path>& folders) {
  std::map<fs::path, std::size_t> depth;
  for (const fs::path& f : folders) depth[f] = 1;
  auto label = [&](const fs::path& folder) {
    std::vector<std::string> parts;
    for (const fs::path& part : folder.relative_path()) parts.push_back(path_to_utf8(part));
    const std::size_t take = std::min(depth[folder], parts.size());
    std::string text;
    for (std::size_t k = parts.size() - take; k < parts.size(); ++k)
      text += (text.empty() ? "" : "/") + parts[k];
    return text.empty() ? path_to_utf8(folder, true) : text;
  };
  for (bool clash = true; clash;) {
    clash = false;
    std::map<std::string, std::vector<fs::path>> byLabel;
    for (const fs::path& f : folders) byLabel[label(f)].push_back(f);
    for (const auto& [text, same] : byLabel) {
      if (same.size() < 2) continue;
      for (const fs::path& f : same) {
        const std::size_t parts =
            static_cast<std::size_t>(std::distance(f.relative_path().begin(), f.relative_path().end()));
        if (depth[f] < parts) {
          ++depth[f];
          clash = true;
        }
      }
    }
  }
  std::map<fs::path, std::string> labels;
  for (const fs::path& f : folders) labels[f] = label(f);
  return labels;
}

AlignInputs Gathering::finish() {
  std::set<fs::path> folders;
  for (const Found& f : found_) folders.insert(f.device);
  const std::map<fs::path, std::string> labels = device_labels(folders);
  for (const Found& f : found_) {
    const std::string& device = labels.at(f.device);
    const std::string id = device + "/" + path_to_utf8(f.file.lexically_relative(f.device), true);
    inputs_.clips.push_back({id, path_to_utf8(f.file), deviceBy_ == DeviceBy::file ? id : device});
  }
  return std::move(inputs_);
}

}  // namespace

bool has_media_extension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = lower(name.substr(dot + 1));
  return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) != kMediaExtensions.end();
}

AlignInputs gather_inputs(const std::vector<std::string>& paths, DeviceBy deviceBy) {
  Gathering g(deviceBy);
  for (const std::string& text : paths) {
    const fs::path given = full_path(path_from_utf8(text));
    std::error_code ec;
    if (fs::is_directory(given, ec))
      g.gather_folder(given);
    else
      g.gather_file(given);
  }
  return g.finish();
}

std::string default_out_folder(const std::string& firstPath) {
  const fs::path given = path_from_utf8(firstPath);
  std::error_code ec;
  const fs::path folder = fs::is_directory(given, ec) ? named_folder(given) : full_path(given).parent_path();
  const fs::path card = card_around(folder);
  return path_to_utf8((card.empty() ? folder : card).parent_path() / "velmo-out");
}

}  // namespace velmo
