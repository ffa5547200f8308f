// What `velmo export` reads: a result document and the request it answers,
// given as one input split at its first NUL byte (result before, request
// after). Any pair must give a result or a reason, never a crash; a result is
// written out in every format, as the command would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exports/export_model.h"
#include "exports/mlt_writer.h"
#include "exports/otio_writer.h"
#include "exports/xmeml_writer.h"
#include "result/result_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  if (split == std::string::npos) return 0;
  velmo::SyncResult result;
  std::string why;
  if (!velmo::read_result_document(input.substr(0, split), input.substr(split + 1), result, why)) return 0;
  const velmo::ExportModel model = velmo::export_model(result);
  (void)velmo::write_xmeml(model, "fuzz");
  for (const velmo::ExportSession& session : model.sessions) {
    (void)velmo::write_otio_timeline(model, session, "fuzz");
    (void)velmo::write_mlt_session(model, session, "fuzz");
  }
  (void)velmo::write_otio_unsynced(model);
  return 0;
}
