// The output folder of `velmo align`, replaced as one set. A run writes its
// files into a fresh folder beside the output folder; once all are written
// they take the place of the files an earlier run wrote there, which a
// small list in the folder (.velmo-files) names. Files velmo did not write
// are never touched, and a run that ends before it has a result changes
// nothing.
//
//   OutputSet out(path_from_utf8("synced"));     // ERROR now if the folder cannot be made
//   write_file(out.staging() / "result.json", text);
//   out.commit({"result.json", ...});
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

class OutputSet {
 public:
  // Makes the folders that hold folder (not folder itself): a run that
  // cannot write there fails before it starts, with the system's reason.
  explicit OutputSet(std::filesystem::path folder);

  // The folder to write this run's files into, beside the output folder;
  // made on the first call.
  const std::filesystem::path& staging();

  // Puts the files named (plain names, written into staging) in place of
  // the earlier run's and removes the staging folder. When the output
  // folder holds nothing else, the two folders are swapped whole.
  void commit(const std::vector<std::string>& names);

  static constexpr const char* kListName = ".velmo-files";

 private:
  std::filesystem::path folder_, staging_;
};

// Writes text into path, or ends the run with the system's reason.
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace velmo
