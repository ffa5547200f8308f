// The few services of the operating system that the installer's flow needs:
// message boxes, the environment, its own path, files and folders, one
// per-user registry value and a probe process. One implementation is linked
// per platform: the Windows shell and registry (host_win32.cpp), or a POSIX
// stand-in that runs the same flow on a developer's machine and in tests
// (host_posix.cpp). Paths are UTF-16 with backslashes, as on Windows; the
// POSIX host maps them to '/'.
//
//   start_host();
//   if (show_box(u"Orvane 1.0.0", u"Install?", BoxIcon::information,
//                BoxButtons::okCancel) == BoxAnswer::ok) { ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmo::setup {

enum class BoxIcon { error, question, warning, information };
enum class BoxButtons { ok, okCancel, yesNoCancel };
// `other` covers answers that no button of the flow means, e.g. a failed box.
enum class BoxAnswer { ok, cancel, yes, no, other };

// Once at start: the thread's single-threaded COM apartment on Windows.
void start_host();

// A modal box without owner window, brought to the foreground.
BoxAnswer show_box(const std::u16string& title, const std::u16string& text, BoxIcon icon, BoxButtons buttons);

// Reads an environment variable into `buffer` (`capacity` UTF-16 units).
// Returns its length when it fits with its NUL, the units it would need
// (NUL included) when it does not, and 0 when it is unset or empty.
std::size_t read_environment(const char16_t* name, char16_t* buffer, std::size_t capacity);

// The program's own file path into `buffer`; returns the units written,
// `capacity` when the path was cut to fit.
std::size_t read_own_path(char16_t* buffer, std::size_t capacity);

// True when a file or folder is at `path`.
bool path_exists(const std::u16string& path);

// True when `path` itself is a symbolic link (a reparse point on Windows:
// links and junctions), whatever it points to.
bool is_link(const std::u16string& path);

// Deletes a folder with everything in it, outright (no recycle bin).
// False when the operation reported an error or was aborted.
bool delete_tree(const std::u16string& folder);

// Copies `source` into the folder `target`; a source ending in "\*" copies
// the contents of its folder. False on any error or abort.
bool copy_tree(const std::u16string& source, const std::u16string& target);

// Creates a folder and every missing parent; the outcome is not reported.
void create_folders(const std::u16string& folder);

// Writes a string value (REG_SZ) under HKEY_CURRENT_USER\`key`, creating the
// key when needed; the outcome is not reported.
void write_user_string(const std::u16string& key, const std::u16string& name, const std::u16string& value);

// Starts the program at `program` with `arguments`, each handed over whole
// (never re-split at spaces or quotes), without a window, in `folder`, and
// waits at most `timeoutMs`. A process still running then is terminated and
// `exitCode` keeps 1. False when the process could not be started.
bool run_and_wait(const std::u16string& program, const std::vector<std::u16string>& arguments,
                  const std::u16string& folder, std::uint32_t timeoutMs, std::uint32_t& exitCode);

// How long the engine probe may run: 30,000 ms. The POSIX host takes a
// shorter wait from VELMO_SETUP_PROBE_TIMEOUT_MS so that tests of a hanging
// engine finish quickly.
std::uint32_t probe_timeout_ms();

}  // namespace velmo::setup
