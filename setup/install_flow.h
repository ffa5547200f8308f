// The installer's whole conversation: find the AppData folder, offer to
// install, update, reinstall or remove the panel, copy it with its engine,
// switch on the host's debug mode and start the installed engine once to
// prove that it runs. Everything it does to the machine goes through the
// host functions of setup_host.h.
//
//   int main() { return velmo::setup::run_setup(); }  // exit code 0 or 1
#pragma once

#include <string>

namespace velmo::setup {

// One run of the installer; returns the process exit code.
int run_setup();

// Deletes the install folder with everything in it. True when it is gone
// afterwards or was never there; false when the delete failed, and for any
// folder that is not an install folder (see is_install_folder), which is
// never touched.
bool remove_folder(const std::u16string& folder);

}  // namespace velmo::setup
