/*
 * Names a file's container by comparing its first twelve bytes with known markers; a file that is
 * shorter, unreadable or unmatched gives an empty text.
 */
#include "engine/media_signature.h"

#include <cstring>

#include "platform/file.h"

namespace velmo {

std::string media_signature(const std::string& path) {
  unsigned char head[12] = {};
  InputFile file;
  if (!file.open(path) || file.read(head, sizeof head) != sizeof head) return "";
  // The length comes from strlen, so a marker cannot contain a zero byte, and offset plus length
  // must stay within 12: "WAVE" at 8 uses the last four.
  auto at = [&](std::size_t offset, const char* text) {
    return std::memcmp(head + offset, text, std::strlen(text)) == 0;
  };
  // A movie opens with a box: four bytes of size, then its type.
  for (const char* box : {"ftyp", "moov", "mdat", "wide", "free", "skip"})
    if (at(4, box)) return "an MP4 or QuickTime movie";
  if ((at(0, "RIFF") || at(0, "RF64") || at(0, "BW64")) && at(8, "WAVE")) return "a WAVE file";
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return "an AIFF file";
  if (at(0, "\x1A\x45\xDF\xA3")) return "a Matroska or WebM file";
  if (at(0, "\x06\x0E\x2B\x34")) return "an MXF file";
  if (at(0, "fLaC")) return "a FLAC file";
  if (at(0, "OggS")) return "an Ogg file";
  return "";
}

}  // namespace velmo
