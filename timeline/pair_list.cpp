#include "timeline/pair_list.h"

#include <algorithm>

#include "correlation/real_fft.h"

namespace velmo {

std::vector<PairTask> build_pair_list(const std::vector<ClipInput>& clips,
                                      const std::vector<ClipAudio>& audio) {
  std::vector<PairTask> pairs;
  const std::size_t n = clips.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (clips[i].device == clips[j].device) continue;
      const std::size_t lenI = audio[i].signal.size(), lenJ = audio[j].signal.size();
      if (lenI < kMinPairSamples || lenJ < kMinPairSamples) continue;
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
