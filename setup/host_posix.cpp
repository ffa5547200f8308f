// The installer's host on POSIX systems, so that the same flow builds and
// runs on a developer's machine and under test.
//
// Message boxes are asked on the terminal, or answered from a script: when
// VELMO_SETUP_ANSWERS names a file, each box takes the next line of it (ok,
// cancel, yes, no) and writes one line "icon|buttons|text|answer" to
// standard output, the text with "\n" for a line break and "\\" for a
// backslash. A box with no answer left is closed: OK for a box with only an
// OK button, Cancel otherwise. The registry lives in a small text file,
// "orvane-setup/registry" under the user's config folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "setup/setup_host.h"

// POSIX leaves this declaration to the program; run_and_wait passes it on so that the child gets
// the same environment.
extern char** environ;

namespace velmo::setup {
namespace {

namespace fs = std::filesystem;

std::string to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // an unpaired surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // The lead byte holds the top bits and each following byte six more: U+00E9 becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Bytes that are not well-formed UTF-8 become U+FFFD, one per byte.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                               : lead >= 0xE0                ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // The length is compared with what is left of the text, so a sequence cut off at the end is
    // not read past it.
    bool valid = length > 0 && length <= text.size() - i;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // The smallest value that needs this many bytes. A longer spelling of a smaller one is
    // refused: E0 80 AF would decode to 2F, below 0x800.
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (valid && length > 1 && (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) valid = false;
    if (!valid) {
      out += u'\uFFFD';
      // Only one byte is skipped, so the next one gets its own chance: C3 41 gives U+FFFD and then
      // "A".
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // The reverse of the joining in to_utf8: U+1F600 less 0x10000 is F600, which splits into
      // D83D and DE00.
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i += length;
  }
  return out;
}

// A flow path (backslashes) as a path of this system.
std::string native(std::u16string_view path) {
  std::string out = to_utf8(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

const char* icon_name(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::error:
      return "error";
    case BoxIcon::question:
      return "question";
    case BoxIcon::warning:
      return "warning";
    case BoxIcon::information:
      return "information";
  }
  return "";
}

const char* buttons_name(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::ok:
      return "ok";
    case BoxButtons::okCancel:
      return "okCancel";
    case BoxButtons::yesNoCancel:
      return "yesNoCancel";
  }
  return "";
}

const char* answer_name(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::ok:
      return "ok";
    case BoxAnswer::cancel:
      return "cancel";
    case BoxAnswer::yes:
      return "yes";
    case BoxAnswer::no:
      return "no";
    case BoxAnswer::other:
      return "other";
  }
  return "";
}

// Also the answer when the terminal's input or the script has run out.
BoxAnswer closed_answer(BoxButtons buttons) {
  return buttons == BoxButtons::ok ? BoxAnswer::ok : BoxAnswer::cancel;
}

BoxAnswer parse_answer(std::string word) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "ok" || word == "o") return BoxAnswer::ok;
  if (word == "cancel" || word == "c") return BoxAnswer::cancel;
  if (word == "yes" || word == "y") return BoxAnswer::yes;
  if (word == "no" || word == "n") return BoxAnswer::no;
  return BoxAnswer::other;
}

// The backslash is doubled so that a "\n" spelled out in the text stays distinct from a real line
// break, and each box takes exactly one output line.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// The scripted answers, read once; the installer is single-threaded.
struct Script {
  bool active = false;
  std::vector<std::string> answers;
  // Index of the answer for the next box; show_box moves it on.
  std::size_t next = 0;
};

// Loaded on the first call and returned by reference, since the position in the answers has to
// last from box to box.
Script& script() {
  static Script loaded = [] {
    Script s;
    const char* file = std::getenv("VELMO_SETUP_ANSWERS");
    if (file == nullptr) return s;
    // Set before the file is opened: a file that cannot be read leaves the script active without
    // answers, so boxes are closed instead of waiting at the terminal.
    s.active = true;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Blank lines are dropped and so do not use up a box's turn.
      if (!line.empty()) s.answers.push_back(line);
    }
    return s;
  }();
  return loaded;
}

BoxAnswer ask_terminal(const std::string& title, const std::string& text, BoxIcon icon, BoxButtons buttons) {
  const char* choices = buttons == BoxButtons::ok         ? "[OK]"
                        : buttons == BoxButtons::okCancel ? "[o]k / [c]ancel"
                                                          : "[y]es / [n]o / [c]ancel";
  std::cout << "\n" << title << " (" << icon_name(icon) << ")\n" << text << "\n";
  for (;;) {
    std::cout << choices << "? " << std::flush;
    std::string line;
    // At the end of input the box counts as closed; asking again would loop forever.
    if (!std::getline(std::cin, line)) return closed_answer(buttons);
    // With one button there is nothing to choose, so any line will do, even an empty one.
    if (buttons == BoxButtons::ok) return BoxAnswer::ok;
    const BoxAnswer answer = parse_answer(line);
    // Cancel is on offer in both remaining kinds. An answer that belongs to other buttons, such as
    // "yes" to an OK/Cancel box, brings the question again.
    const bool offered =
        answer == BoxAnswer::cancel ||
        (buttons == BoxButtons::okCancel ? answer == BoxAnswer::ok
                                         : answer == BoxAnswer::yes || answer == BoxAnswer::no);
    if (offered) return answer;
  }
}

std::string config_folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value is passed over in favour of the home folder, so the registry file
  // does not depend on the current folder.
  if (xdg != nullptr && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config";
}

}  // namespace

void start_host() {}

// The script, when active, takes the place of the terminal altogether. Its answer is returned as
// parsed, without a comparison with the buttons shown, and an unknown word comes back as other.
BoxAnswer show_box(const std::u16string& title, const std::u16string& text, BoxIcon icon,
                   BoxButtons buttons) {
  Script& s = script();
  if (!s.active) return ask_terminal(to_utf8(title), to_utf8(text), icon, buttons);
  const BoxAnswer answer =
      s.next < s.answers.size() ? parse_answer(s.answers[s.next++]) : closed_answer(buttons);
  // The line is flushed at once, so whoever reads the output sees it before the flow goes on.
  std::cout << icon_name(icon) << '|' << buttons_name(buttons) << '|' << escaped(to_utf8(text)) << '|'
            << answer_name(answer) << std::endl;
  return answer;
}

// Returns the length without the terminator when the value fits, and the size needed with the
// terminator when it does not. "abc" with capacity 3 returns 4 and leaves the buffer alone; with
// capacity 4 it returns 3. An unset and an empty variable both give 0.
std::size_t read_environment(const char16_t* name, char16_t* buffer, std::size_t capacity) {
  const char* value = std::getenv(to_utf8(name).c_str());
  if (value == nullptr || *value == '\0') return 0;
  const std::u16string wide = to_utf16(value);
  if (wide.size() + 1 > capacity) return wide.size() + 1;
  wide.copy(buffer, wide.size());
  buffer[wide.size()] = u'\0';
  return wide.size();
}

// Unlike read_environment, a path that is too long is cut and the return value is the capacity: 10
// characters with capacity 8 leave 7 and a terminator, and 8 is returned. A link that cannot be
// read gives an empty path and 0.
std::size_t read_own_path(char16_t* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::error_code error;
  const std::u16string path = to_utf16(fs::read_symlink("/proc/self/exe", error).string());
  const std::size_t length = path.size() < capacity ? path.size() : capacity - 1;
  path.copy(buffer, length);
  buffer[length] = u'\0';
  return path.size() < capacity ? length : capacity;
}

bool path_exists(const std::u16string& path) {
  struct stat info;
  // stat follows links, so a link whose target is gone counts as not existing.
  return stat(native(path).c_str(), &info) == 0;
}

bool is_link(const std::u16string& path) {
  struct stat info;
  // lstat looks at the link itself, so this is true even when its target is missing.
  return lstat(native(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool delete_tree(const std::u16string& folder) {
  std::error_code error;
  // A folder that does not exist is no error, so the result is true then. Links inside are removed
  // without touching what they point to.
  fs::remove_all(native(folder), error);
  return !error;
}

// The source's ending decides the shape: "a\b" copied to "t" gives "t/b", while "a\b\*" puts the
// contents of b straight into t. The target has to exist already, since fs::copy creates just the
// last folder of a path.
bool copy_tree(const std::u16string& source, const std::u16string& target) {
  const fs::copy_options options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  const fs::path to = native(target);
  std::error_code error;
  if (!source.ends_with(u"\\*")) {
    const fs::path from = native(source);
    fs::copy(from, to / from.filename(), options, error);
    return !error;
  }
  const fs::path folder = native(source.substr(0, source.size() - 2));
  fs::directory_iterator it(folder, error);
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    fs::copy(it->path(), to / it->path().filename(), options, error);
    // This has to be checked before the loop steps on, because a successful increment clears error
    // and the failed copy would go unnoticed.
    if (error) return false;
  }
  return !error;
}

// A failure is not reported; path_exists can tell whether the folder is there.
void create_folders(const std::u16string& folder) {
  std::error_code error;
  fs::create_directories(native(folder), error);
}

// Setting a value rewrites the whole file: the other lines are kept in order and the new one goes
// last. A missing file reads as one without lines.
void write_user_string(const std::u16string& key, const std::u16string& name, const std::u16string& value) {
  const fs::path file = fs::path(config_folder()) / "orvane-setup" / "registry";
  // The closing tab is part of what is compared, so setting "Path" does not remove a line for
  // "PathOld".
  const std::string entry = "HKEY_CURRENT_USER\\" + to_utf8(key) + '\t' + to_utf8(name) + '\t';
  std::vector<std::string> lines;
  {
    // The inner block closes this stream before the same file is truncated for writing.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with(entry)) lines.push_back(line);
    }
  }
  lines.push_back(entry + to_utf8(value));
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

// False means the program could not be started, and exitCode is then untouched. Once it has
// started the result is true, and a program that ran out of time or was ended by a signal shows as
// exit code 1.
bool run_and_wait(const std::u16string& program, const std::vector<std::u16string>& arguments,
                  const std::u16string& folder, std::uint32_t timeoutMs, std::uint32_t& exitCode) {
  std::vector<std::string> args{native(program)};
  for (const std::u16string& argument : arguments) args.push_back(to_utf8(argument));
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change or go away until the spawn
  // is done.
  for (std::string& arg : args) argv.push_back(arg.data());
  // The argument list has to end with a null pointer.
  argv.push_back(nullptr);

  // No window, no console: the probe's standard streams go nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, native(folder).c_str());
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  exitCode = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // Asks without blocking, about every 5 ms. The check comes before the deadline test, so even a
    // timeout of 0 looks at the process once.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFEXITED(status)) exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  // Collects the killed process, which would otherwise remain as a zombie. Its status is not used,
  // so exitCode stays 1.
  waitpid(pid, nullptr, 0);
  return true;
}

// The variable can only shorten the wait: "500" gives 500, while "60000" and "5s" give the full
// 30000.
std::uint32_t probe_timeout_ms() {
  const char* text = std::getenv("VELMO_SETUP_PROBE_TIMEOUT_MS");
  // The first character must be a digit because strtoul would also accept leading spaces and a
  // sign.
  if (text == nullptr || *text < '0' || *text > '9') return 30000;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // A number too large for strtoul comes back as its maximum, which is above the limit and so
  // gives the default too.
  return *end == '\0' && value <= 30000 ? static_cast<std::uint32_t>(value) : 30000;
}

}  // namespace velmo::setup
