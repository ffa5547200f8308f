/*
 * Applies the process policy first, then hands over to the engine.
 */
#include "engine/commands.h"
#include "platform/process_policy.h"

int main(int argc, char** argv) {
  velmo::apply_process_policy();
  return velmo::run_engine(argc, argv);
}
