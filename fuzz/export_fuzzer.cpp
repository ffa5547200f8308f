// What `velmo export` reads: a result document and the request it answers,
// given as one input split at its first NUL byte (result before, request
// after). Any pair must give a model or a reason, never a crash; a model is
// written out in every format, as the command would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exports/export_model.h"
#include "exports/mlt_writer.h"
#include "exports/otio_writer.h"
#include "exports/xmeml_writer.h"
#include "json/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  if (split == std::string::npos) return 0;
  velmo::JsonValue result, request;
  if (!velmo::parse_json(input.substr(0, split), result) ||
      !velmo::parse_json(input.substr(split + 1), request))
    return 0;
  velmo::ExportModel model;
  std::string why;
  if (!velmo::read_export_model(result, request, model, why)) return 0;
  (void)velmo::write_xmeml(model, "fuzz");
  for (const velmo::ExportSession& session : model.sessions) {
    (void)velmo::write_otio_timeline(model, session, "fuzz");
    (void)velmo::write_mlt_session(model, session, "fuzz");
  }
  (void)velmo::write_otio_unsynced(model);
  return 0;
}
