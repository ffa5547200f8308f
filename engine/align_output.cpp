/*
 * Writes a run's files into a hidden staging folder and moves them into the output folder in one
 * late step. The constructor settles the folder's path and makes its parents, staging() creates
 * the hidden folder when first asked, and commit() does the moving. The list of names written with
 * each set tells the next commit which files it may replace. A system error that would spoil the
 * result ends the run through fail.
 */
#include "engine/align_output.h"

#include <fstream>
#include <set>
#include <system_error>

#include "platform/utf8_paths.h"
#include "platform/stderr_channels.h"
#include "platform/whole_files.h"

namespace velmo {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
  fatal_error(what + " " + path_to_utf8(path) + ": " + ec.message());
}

// A hidden folder beside folder; one left by a run that was stopped is
// cleared before use.
fs::path beside(const fs::path& folder, const char* kind) {
  // For "out/synced" and "new" this gives "out/.synced.velmo-new". Sharing the parent folder lets
  // commit move things by renaming instead of copying.
  const fs::path path = folder.parent_path() / ("." + path_to_utf8(folder.filename()) + ".velmo-" + kind);
  std::error_code ec;
  fs::remove_all(path, ec);
  return path;
}

// The names an earlier run listed, plain names only: the list is a file in a
// person's folder and could have been edited.
std::set<std::string> earlier_names(const fs::path& folder) {
  std::set<std::string> names;
  std::ifstream list(folder / OutputSet::kListName, std::ios::binary);
  for (std::string line; std::getline(list, line);) {
    // The list is read in binary, so a list saved with CRLF line ends would leave a '\r' on each
    // name and match no file.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A name with a separator, or "..", could lead commit to delete something outside the folder.
    if (line.empty() || line[0] == '#' || line.find_first_of("/\\") != std::string::npos || line == "." ||
        line == "..")
      continue;
    names.insert(line);
  }
  return names;
}

// Whether every entry of folder is a file an earlier run wrote, or the list.
bool holds_only(const fs::path& folder, const std::set<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = path_to_utf8(it->path().filename());
    if (name != OutputSet::kListName && names.count(name) == 0) return false;
  }
  // A folder that could not be read to its end counts as holding other files, which keeps commit
  // from swapping it out whole.
  return !ec;
}

}  // namespace

void write_file(const fs::path& path, const std::string& text) {
  if (!write_whole_file(path_to_utf8(path), text))
    fail("Could not write", path, std::make_error_code(std::errc::io_error));
}

OutputSet::OutputSet(fs::path folder) : folder_(full_path(folder)) {
  // "synced/" has an empty last part; without this step the hidden folders would be named wrongly
  // and placed inside the output folder.
  if (folder_.filename().empty()) folder_ = folder_.parent_path();
  std::error_code ec;
  if (fs::exists(folder_, ec) && !fs::is_directory(folder_, ec))
    fail("Could not make the folder", folder_, std::make_error_code(std::errc::not_a_directory));
  fs::create_directories(folder_.parent_path(), ec);
  if (ec) fail("Could not make the folder", folder_.parent_path(), ec);
}

const fs::path& OutputSet::staging() {
  if (staging_.empty()) {
    staging_ = beside(folder_, "new");
    std::error_code ec;
    if (!fs::create_directory(staging_, ec)) fail("Could not make the folder", staging_, ec);
  }
  return staging_;
}

void OutputSet::commit(const std::vector<std::string>& names) {
  std::string list = "# The files velmo align wrote here; the next run into this folder replaces them.\n";
  for (const std::string& name : names) list += name + "\n";
  // The list goes into staging before anything in the output folder changes, so a failed write
  // here leaves the earlier run's files as they were.
  write_file(staging() / kListName, list);

  std::error_code ec;
  if (!fs::exists(folder_, ec)) {
    fs::rename(staging_, folder_, ec);
    if (ec) fail("Could not make the folder", folder_, ec);
    return;
  }
  const std::set<std::string> earlier = earlier_names(folder_);
  if (holds_only(folder_, earlier)) {
    // The earlier folder is moved aside, not deleted, until the new one has its name.
    const fs::path old = beside(folder_, "old");
    fs::rename(folder_, old, ec);
    if (!ec) fs::rename(staging_, folder_, ec);
    if (ec) fail("Could not replace the folder", folder_, ec);
    fs::remove_all(old, ec);
    return;
  }
  // The folder holds a person's files too: only velmo's are replaced.
  for (const std::string& name : earlier) {
    const fs::path file = folder_ / name;
    // symlink_status does not follow links, so a link that now bears a listed name is left alone.
    if (fs::is_regular_file(fs::symlink_status(file, ec))) fs::remove(file, ec);
  }
  for (const std::string& name : names) {
    fs::rename(staging_ / name, folder_ / name, ec);
    if (ec) fail("Could not write", folder_ / name, ec);
  }
  // The list moves last, after every file it names.
  fs::rename(staging_ / kListName, folder_ / kListName, ec);
  if (ec) fail("Could not write", folder_ / kListName, ec);
  fs::remove(staging_, ec);
}

}  // namespace velmo
