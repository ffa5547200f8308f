/*
 * Maps clip statuses to words and back; the way back compares with status_word's own output, so
 * both directions share one list of words, and an unknown word leaves status unchanged.
 */
#include "result/sync_result.h"

namespace velmo {

const char* status_word(ClipStatus status) {
  switch (status) {
    case ClipStatus::synced:
      return "synced";
    case ClipStatus::placedByTime:
      return "placedByTime";
    case ClipStatus::unsynced:
      break;
  }
  return "unsynced";
}

bool status_from_word(const std::string& word, ClipStatus& status) {
  for (const ClipStatus s : {ClipStatus::synced, ClipStatus::placedByTime, ClipStatus::unsynced}) {
    if (word == status_word(s)) {
      status = s;
      return true;
    }
  }
  return false;
}

}  // namespace velmo
