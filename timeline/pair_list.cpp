#include "timeline/pair_list.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "correlation/real_fft.h"
#include "platform/memory.h"
#include "timeline/correlation_stage.h"
#include "timeline/sync_pipeline.h"

namespace velmo {
namespace {

// What one listed pair holds at least until the joins: its entry here and
// its score from the correlation stage.
constexpr std::uint64_t kBytesPerPair = sizeof(PairTask) + sizeof(PairMatch);

std::string gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

// Ends the run (SyncFailure) before the list is allocated when the pairs
// alone would not fit in the memory the process may have.
void refuse_beyond_memory(std::uint64_t pairCount, std::size_t clipCount) {
  const std::uint64_t usable = usable_memory_bytes();
  if (usable == 0 || pairCount <= usable / kBytesPerPair) return;
  throw SyncFailure{"Too many clips to compare: " + std::to_string(clipCount) + " clips make " +
                    std::to_string(pairCount) + " pairs, which need " +
                    gigabytes(static_cast<double>(pairCount) * static_cast<double>(kBytesPerPair)) +
                    " of memory; this machine has " + gigabytes(static_cast<double>(usable)) +
                    ". Sync the shoot in smaller parts."};
}

}  // namespace

std::vector<PairTask> build_pair_list(const std::vector<ClipInput>& clips,
                                      const std::vector<ClipAudio>& audio) {
  // Clips long enough to pair, each with the number of its device group.
  std::map<std::string, std::uint32_t> groupOf;
  std::vector<std::uint64_t> groupSize;
  std::vector<std::size_t> paired;
  std::vector<std::uint32_t> group(clips.size());
  for (std::size_t c = 0; c < clips.size(); ++c) {
    if (audio[c].signal.size() < kMinPairSamples) continue;
    const auto [it, isNew] = groupOf.emplace(clips[c].device, static_cast<std::uint32_t>(groupSize.size()));
    if (isNew) groupSize.push_back(0);
    group[c] = it->second;
    ++groupSize[it->second];
    paired.push_back(c);
  }
  // Every pair of paired clips, less those within one group.
  std::uint64_t count = 0, seen = 0;
  for (std::uint64_t size : groupSize) {
    count += size * seen;
    seen += size;
  }
  refuse_beyond_memory(count, clips.size());

  std::vector<PairTask> pairs;
  pairs.reserve(count);
  for (std::size_t a = 0; a < paired.size(); ++a) {
    const std::size_t i = paired[a];
    for (std::size_t b = a + 1; b < paired.size(); ++b) {
      const std::size_t j = paired[b];
      if (group[i] == group[j]) continue;
      const std::size_t lenI = audio[i].signal.size(), lenJ = audio[j].signal.size();
      PairTask task;
      task.first = lenI < lenJ ? j : i;
      task.second = lenI < lenJ ? i : j;
      task.fftLog2 = fft_log2_for(std::uint64_t{lenI} + lenJ);
      pairs.push_back(task);
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const PairTask& x, const PairTask& y) { return x.fftLog2 > y.fftLog2; });
  return pairs;
}

std::vector<PairRange> fft_batches(const std::vector<PairTask>& pairs) {
  std::vector<PairRange> batches;
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    if (p == 0 || pairs[p].fftLog2 != pairs[p - 1].fftLog2) batches.push_back({p, p});
    batches.back().end = p + 1;
  }
  return batches;
}

}  // namespace velmo
