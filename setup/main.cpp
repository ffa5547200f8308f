// The installer's entry: a GUI program on Windows (no console window; the
// Unicode entry point, whose arguments are ignored), a plain program
// elsewhere.
#include "setup/install_flow.h"

#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return velmo::setup::run_setup(); }
#else
int main() { return velmo::setup::run_setup(); }
#endif
