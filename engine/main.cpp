#include "engine/commands.h"

int main(int argc, char** argv) { return velmo::run_engine(argc, argv); }
