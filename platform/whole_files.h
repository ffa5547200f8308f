// Whole files by UTF-8 path, for the people's commands that read a document
// and write a few small ones: read all bytes, write all bytes (replacing the
// file), create a folder with its parents, and the process's current folder
// as UTF-8 for making relative paths absolute.
//
//   std::string text;
//   if (read_whole_file(path, text) && make_folders(out)) write_whole_file(out + "/a.xml", xml);
#pragma once

#include <string>

namespace velmo {

// False when the file cannot be opened or read to its end.
bool read_whole_file(const std::string& path, std::string& bytes);

// Creates or truncates the file and writes bytes; false on any failure.
bool write_whole_file(const std::string& path, const std::string& bytes);

// Creates the folder and any missing parents; true when it exists afterwards.
bool make_folders(const std::string& path);

// The current working folder in UTF-8 (forward or back slashes as the
// system gives them), or an empty text when it cannot be read.
std::string current_folder();

}  // namespace velmo
