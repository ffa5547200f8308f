#include "engine/align_request.h"

#include <optional>
#include <utility>

#include "engine/sync_request_reader.h"
#include "json/json_reader.h"
#include "platform/stderr_channels.h"
#include "json/json_writer.h"

namespace velmo {

std::string align_request_text(const std::vector<ClipInput>& clips, double minScore, bool refine) {
  std::string text = "{\"clips\":[\n";
  for (std::size_t c = 0; c < clips.size(); ++c) {
    text += "{\"id\":" + json_quote(clips[c].id) + ",\"path\":" + json_quote(clips[c].path) +
            ",\"device\":" + json_quote(clips[c].device) + "}";
    text += c + 1 < clips.size() ? ",\n" : "\n";
  }
  text += "],\n\"options\":{\"minScore\":" + format_number(minScore) +
          ",\"refine\":" + (refine ? "true" : "false") + "}}\n";
  return text;
}

SyncRequest align_request_from(const std::string& text) {
  JsonValue root;
  const bool parsed = parse_json(text, root);
  std::optional<SyncRequest> request = parse_sync_request(parsed, root);
  // The text is our own, so only an option the person gave (a minimum score
  // beyond any number) can make it unusable.
  if (!request) fatal_error("Bad sync request");
  return std::move(*request);
}

}  // namespace velmo
