#include "setup/install_flow.h"

#include <cstdint>

#include "setup/setup_host.h"
#include "setup/setup_paths.h"

// VELMO_SUPPORT_CONTACT, the maker's support address or page, is a build
// setting (see the top CMakeLists.txt).

namespace velmo::setup {
namespace {

constexpr char16_t kTitle[] = u"Orvane 1.0.0";

constexpr char16_t kNoAppData[] = u"Could not find this user's AppData folder.";
constexpr char16_t kInstallQuestion[] =
    u"Install Orvane for Adobe Premiere Pro?\n\n"
    u"Syncs your cameras and audio recorders by sound, makes multicam sequences and an automatic "
    u"cut that follows whoever is talking.\n\n"
    u"Quit Premiere Pro before you continue.";
constexpr char16_t kAlreadyInstalled[] =
    u"Orvane is already installed.\n\n"
    u"Yes  -  update / reinstall it\n"
    u"No  -  remove it from this PC\n"
    u"Cancel  -  do nothing";
constexpr char16_t kRemoved[] = u"Orvane was removed.";
constexpr char16_t kQuitHostHint[] = u"Please quit Premiere Pro, then run Setup again.";
constexpr char16_t kNotRemoved[] = u"Some files could not be removed.\n\n";
constexpr char16_t kPayloadMissing[] =
    u"Some files are missing next to Setup.\n\n"
    u"Right-click the zip, choose \"Extract All\", then open the extracted folder and run Orvane "
    u"Setup from there.";
constexpr char16_t kNotReplaced[] = u"The old Orvane files could not be replaced.\n\n";
constexpr char16_t kCopyFailed[] = u"Copying the files did not finish. Run Setup again.";
constexpr char16_t kInstalled[] =
    u"Orvane is installed.\n\n"
    u"Open Premiere Pro, then:\n"
    u"Window  >  Extensions  >  Orvane";
constexpr char16_t kEngineFailed[] =
    u"The files were copied, but the Orvane engine did not start on this PC.\n\n"
    u"If this is a Windows \"N\" edition, install the Media Feature Pack from Microsoft first "
    u"(Premiere Pro needs it too).\n\n"
    u"Please take a photo of this message and send it to " VELMO_SUPPORT_CONTACT ".";

BoxAnswer ask(const std::u16string& text, BoxIcon icon, BoxButtons buttons) {
  return show_box(kTitle, text, icon, buttons);
}

void tell(const std::u16string& text, BoxIcon icon) { ask(text, icon, BoxButtons::ok); }

// The AppData folder, or an empty text when APPDATA is unset, empty or does
// not fit the buffer.
std::u16string read_app_data() {
  std::u16string value(kPathUnits, u'\0');
  const std::size_t length = read_environment(u"APPDATA", value.data(), kPathUnits);
  if (length == 0 || length >= kPathUnits) return {};
  value.resize(length);
  return value;
}

std::u16string read_setup_folder() {
  std::u16string path(kPathUnits, u'\0');
  path.resize(read_own_path(path.data(), kPathUnits));
  return setup_folder_of(path);
}

bool payload_complete(const std::u16string& payload) {
  return path_exists(payload + u"\\panel\\index.html") && path_exists(payload + u"\\panel\\bin\\velmo.exe");
}

// The host loads unsigned panels only in debug mode; each of its versions
// reads its own key.
void switch_on_debug_mode() {
  for (const char16_t* version : {u"9", u"10", u"11", u"12", u"13", u"14"}) {
    write_user_string(std::u16string(u"Software\\Adobe\\CSXS.") + version, u"PlayerDebugMode", u"1");
  }
}

// The installed engine, started once: proof that it runs on this machine.
bool engine_starts(const std::u16string& installFolder) {
  std::uint32_t exitCode = 1;
  return run_and_wait(engine_path(installFolder), {std::u16string(kProbeArgument)}, installFolder,
                      probe_timeout_ms(), exitCode) &&
         exitCode == 0;
}

// A link on the way from APPDATA to the install folder would carry the
// delete and the copy to a folder somewhere else.
bool link_below_app_data(const std::u16string& installFolder) {
  for (const std::u16string& folder : folders_below_app_data(installFolder)) {
    if (is_link(folder)) return true;
  }
  return false;
}

int install(const std::u16string& installFolder, const std::u16string& payload) {
  if (!payload_complete(payload)) {
    tell(kPayloadMissing, BoxIcon::error);
    return 1;
  }
  if (!remove_folder(installFolder)) {
    tell(std::u16string(kNotReplaced) + kQuitHostHint, BoxIcon::error);
    return 1;
  }
  create_folders(installFolder);
  if (!copy_tree(payload + u"\\panel\\*", installFolder)) {
    tell(kCopyFailed, BoxIcon::error);
    return 1;
  }
  switch_on_debug_mode();
  if (!engine_starts(installFolder)) {
    tell(kEngineFailed, BoxIcon::warning);
    return 1;
  }
  tell(kInstalled, BoxIcon::information);
  return 0;
}

}  // namespace

bool remove_folder(const std::u16string& folder) {
  if (!is_install_folder(folder) || link_below_app_data(folder)) return false;
  if (!path_exists(folder)) return true;
  if (!delete_tree(folder)) return false;
  return !path_exists(folder);
}

int run_setup() {
  start_host();
  const std::u16string appData = read_app_data();
  const std::u16string installFolder = install_folder_of(appData);
  // A relative or wildcard APPDATA, one that could be read as several paths,
  // or a link on the way down from it would aim the recursive delete
  // somewhere unforeseen; such a value counts as no AppData folder at all.
  if (appData.empty() || !is_install_folder(installFolder) || link_below_app_data(installFolder)) {
    tell(kNoAppData, BoxIcon::error);
    return 1;
  }
  const std::u16string payload = read_setup_folder() + u"\\files";

  if (!path_exists(installFolder + u"\\index.html")) {
    if (ask(kInstallQuestion, BoxIcon::information, BoxButtons::okCancel) != BoxAnswer::ok) return 0;
    return install(installFolder, payload);
  }
  switch (ask(kAlreadyInstalled, BoxIcon::question, BoxButtons::yesNoCancel)) {
    case BoxAnswer::cancel:
      return 0;
    case BoxAnswer::no:
      if (remove_folder(installFolder)) {
        tell(kRemoved, BoxIcon::information);
      } else {
        tell(std::u16string(kNotRemoved) + kQuitHostHint, BoxIcon::warning);
      }
      return 0;
    default:
      return install(installFolder, payload);
  }
}

}  // namespace velmo::setup
