// The JSON reader with the sync request reader on top: any text must give a
// request or a rejection, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/sync_request_reader.h"
#include "json/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  velmo::JsonValue root;
  const bool parsed = velmo::parse_json(text, root);
  (void)velmo::parse_sync_request(parsed, root);
  return 0;
}
