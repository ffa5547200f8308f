// `velmo help`, `velmo --help` and `velmo -h`: the commands, on standard output.
#pragma once

namespace velmo {

int print_command_help();

}  // namespace velmo
