#include "timeline/echo_choice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "correlation/echo_profile.h"
#include "media/analysis_resample.h"
#include "platform/stderr_channels.h"
#include "timeline/agreement_joins.h"

namespace velmo {
namespace {

// Tuning constants: every pair of a clip that shows a cluster holds its
// direct sound within kEchoAgree seconds (a peak's interpolated lag scatters
// by a tenth of a millisecond; neighbouring reflections lie further apart).
constexpr double kEchoAgree = 0.0003;
// The direct sound's repeat with the reflection the joins took is at least
// this share of the clip's strongest repeat.
constexpr float kDirectShare = 0.5f;
// Where only two other devices hold a move, the clip repeats at it this many
// times more strongly than each of them. A voice's pitch or a reverberator's
// fixed delay repeats in every microphone, most in the cleanest; a
// reflection of the clip's own path repeats in it alone. On generated
// scenes, the clips wrongly moved so repeated at most 1.62 times as strongly
// as a partner.
constexpr float kOwnRepeatMargin = 2.0f;
// A move that another clip of the device took needs two other devices to
// hold it, and no more than this many witnesses against it. On generated
// shoots, such moves held by two devices or more were right 6 times in 6
// with one witness against at most, wrong in the one case with two; held by
// one device, they were wrong 10 times in 25 (the clip stood on another of
// the device's reflections).
constexpr std::size_t kDeviceMoveAgainst = 1;

class EchoProfiles {
 public:
  explicit EchoProfiles(const std::vector<ClipAudio>& audio) : audio_(audio) {}
  float at(std::uint64_t clip, double seconds) {
    auto it = profiles_.find(clip);
    if (it == profiles_.end())
      it = profiles_.emplace(clip, echo_profile(audio_[clip].signal, kEchoReach + 1)).first;
    return echo_at(it->second, std::llround(seconds * kAnalysisRate));
  }

 private:
  const std::vector<ClipAudio>& audio_;
  std::map<std::uint64_t, std::vector<float>> profiles_;
};

// One pair of a clip: its partner and how far each peak of the pair's
// cluster, the best among them, would move the clip from where it stands
// (seconds, later > 0). A best peak within a millisecond of the clip's
// place counts as the place itself: a full-length peak of a drifting pair
// stands a fraction of a millisecond off, while the delays of the clip's
// own reflections are the same in every pair. A pair whose best peak
// stands further off (two reflections meeting) does not hold the clip where
// it stands, and so cannot speak against a move; it confirms one that a
// peak of its own agrees with.
struct ClusterMoves {
  std::uint64_t partner = 0;
  std::vector<double> moves;
  // Faint peaks (kFaintShare) of a windows' line: they hold or propose a
  // move, and mirror only one another.
  std::vector<double> faint;
  // Faint peaks of whole clips' pairs: a move there is not one the pair
  // speaks against, nor one it holds. A far microphone's direct sound can
  // stay just under kEchoShare in one pair of several (0.3996 in an unseen
  // shoot, where three other devices held it). Letting such peaks hold a
  // move, as a line's are counted, moved clips onto reflections in 5 tuning
  // shoots.
  std::vector<double> unrefuted;
  bool witness = false;
};

// A drifting pair's cluster as its windows show it, read at the drift's
// rate: the line and its peaks beside it, sharp however far the drift blurs
// the whole clips' peaks. The pair holds the clip where it stands when one
// peak of its cluster, and one only, lies there within the blur of the
// whole clips' peaks (the windows' strongest may be another reflection than
// the one the clip stands on); its moves count from that peak, as a whole
// clips' pair's count from its best. A peak counts as a whole clips' echo
// does: within the echo reach, at kEchoShare of the line's peak. A weaker
// one, down to kFaintShare, is faint: the summed windows show a far
// microphone's direct sound sharply enough to hold a move where other
// devices' pairs agree. Empty when the line shows no cluster.
ClusterMoves line_cluster_moves(const PlacedPair& placed, const PairDrift& line, bool isSecond, double blur,
                                const std::vector<ClipAudio>& audio) {
  const double later = line_later(placed, line, audio);
  const double sign = isSecond ? 1.0 : -1.0;
  ClusterMoves m{isSecond ? placed.first : placed.second, {sign * later}, {}, {}};
  const double tolerance = kAgree + blur / 2.0;
  std::vector<double> here;
  if (std::fabs(later) <= tolerance) here.push_back(sign * later);
  for (const LinePeak& p : line.otherPeaks) {
    if (!(std::fabs(p.shift) * kAnalysisRate <= static_cast<double>(kEchoReach) && p.share >= kFaintShare))
      continue;
    const double move = sign * (later + p.shift);
    if (p.share < kEchoShare) {
      m.faint.push_back(move);
      continue;
    }
    m.moves.push_back(move);
    if (std::fabs(move) <= tolerance) here.push_back(move);
  }
  if (m.moves.size() + m.faint.size() == 1) return {};
  m.witness = here.size() == 1;
  if (m.witness) {
    for (double& move : m.moves) move -= here.front();
    for (double& move : m.faint) move -= here.front();
  }
  return m;
}

std::vector<ClusterMoves> cluster_moves(std::uint64_t clip, const std::vector<PairCandidates>& pairs,
                                        const std::vector<ClipPlacement>& table, const PairDrifts& drifts,
                                        const std::vector<ClipAudio>& audio) {
  std::vector<ClusterMoves> out;
  for (const PairCandidates& p : pairs) {
    if (p.first != clip && p.second != clip) continue;
    if (table[p.first].group != table[p.second].group) continue;
    const bool isSecond = p.second == clip;
    const std::uint64_t partner = isSecond ? p.first : p.second;
    const PlacedPair asPlaced{p.first, p.second, table[p.second].offset - table[p.first].offset};
    const PairDrift& line = drifts.of(asPlaced);
    // Where drift blurs the whole clips' peaks by more than twice the
    // agreement asked of them, their places say too little; a line counts
    // only where its drift is there.
    const double overlap = placed_overlap(asPlaced, audio);
    const double blur = std::fabs(line.rate) * overlap;
    if (line.found && significant_drift(line.rate, line.rateSd, overlap) && blur > 2.0 * kEchoAgree) {
      ClusterMoves m = line_cluster_moves(asPlaced, line, isSecond, blur, audio);
      if (!m.moves.empty()) out.push_back(std::move(m));
      continue;
    }
    if (p.echoes.empty()) continue;
    ClusterMoves m{partner, {}, {}, {}};
    std::vector<CandidateOffset> peaks{p.best};
    peaks.insert(peaks.end(), p.echoes.begin(), p.echoes.end());
    const auto placed = [&](const CandidateOffset& o) {
      return (isSecond ? table[partner].offset + o.offset : table[partner].offset - o.offset) -
             table[clip].offset;
    };
    m.witness = std::fabs(placed(p.best)) <= kAgree;
    const double from = m.witness ? placed(p.best) : 0.0;
    for (const CandidateOffset& o : peaks) m.moves.push_back(placed(o) - from);
    for (const CandidateOffset& o : p.faint) m.unrefuted.push_back(placed(o) - from);
    out.push_back(std::move(m));
  }
  return out;
}

// The devices of the pairs in cluster that hold a move: a peak within
// kEchoAgree of it, not mirrored by one as far the other way (whitening a
// clip that repeats itself d later leaves peaks d either side of the sound
// it repeats: a later peak mirrored by an earlier one is that, not a direct
// sound), and the witnesses that do not hold it.
struct MoveSupport {
  std::set<std::string> holding;
  std::vector<std::uint64_t> holders, against;
};

MoveSupport support_of(double move, const std::vector<ClusterMoves>& cluster,
                       const std::vector<ClipInput>& clips) {
  MoveSupport s;
  const auto near = [](const std::vector<double>& moves, double at) {
    return std::any_of(moves.begin(), moves.end(), [&](double m) { return std::fabs(m - at) <= kEchoAgree; });
  };
  for (const ClusterMoves& other : cluster) {
    // A faint peak mirrored even by a faint one is a side lobe of the strong
    // peak between them; a strong peak only by a strong one.
    const bool holds = near(other.moves, move) ? !near(other.moves, -move)
                                               : near(other.faint, move) && !near(other.moves, -move) &&
                                                     !near(other.faint, -move);
    if (holds) {
      s.holding.insert(clips[other.partner].device);
      s.holders.push_back(other.partner);
    } else if (other.witness && !near(other.unrefuted, move)) {
      s.against.push_back(other.partner);
    }
  }
  return s;
}

// Each later placement within the echo reach that a pair of a clip's
// cluster proposes, with its support among them all. A pair whose peaks
// stand further from the clip's place hears the sound again elsewhere, not
// a reflection of it.
std::vector<std::pair<double, MoveSupport>> later_moves(const std::vector<ClusterMoves>& cluster,
                                                        const std::vector<ClipInput>& clips) {
  std::vector<std::pair<double, MoveSupport>> out;
  for (const ClusterMoves& proposer : cluster)
    for (const std::vector<double>* moves : {&proposer.moves, &proposer.faint})
      for (const double move : *moves)
        if (move > kAgree && move * kAnalysisRate <= static_cast<double>(kEchoReach))
          out.emplace_back(move, support_of(move, cluster, clips));
  return out;
}

// Whether a clip's own pairs, other than those with device, put it on a
// reflection: a later placement that pairs with two other devices hold. Such
// a clip stands off its direct sound itself, so its pair with another clip
// cannot say where that one's direct sound lies.
bool displaced(const std::vector<std::pair<double, MoveSupport>>& moves, const std::string& device) {
  return std::any_of(moves.begin(), moves.end(), [&](const std::pair<double, MoveSupport>& m) {
    return m.second.holding.size() - m.second.holding.count(device) >= 2;
  });
}

}  // namespace

void choose_direct_sounds(const std::vector<PairCandidates>& pairs, const std::vector<ClipInput>& clips,
                          const std::vector<ClipAudio>& audio, const PairDrifts& drifts,
                          std::vector<ClipPlacement>& table, bool debug) {
  EchoProfiles echoes(audio);
  // Every clip is judged from where the joins put the others, so that one
  // clip's move does not make another's.
  const std::vector<ClipPlacement> joined = table;
  std::vector<std::vector<ClusterMoves>> clusters;
  std::vector<std::vector<std::pair<double, MoveSupport>>> laterMoves;
  for (std::uint64_t clip = 0; clip < table.size(); ++clip) {
    clusters.push_back(cluster_moves(clip, pairs, joined, drifts, audio));
    laterMoves.push_back(later_moves(clusters.back(), clips));
  }
  // Each clip's move on its own evidence, and the moves that evidence came
  // near to holding.
  std::vector<double> chosen(table.size(), 0.0);
  std::vector<std::vector<double>> nearlyHeld(table.size());
  for (std::uint64_t clip = 0; clip < table.size(); ++clip) {
    const std::vector<ClusterMoves>& cluster = clusters[clip];
    if (debug)
      for (const ClusterMoves& m : cluster) {
        std::string text = "cluster " + clips[clip].id + " with " + clips[m.partner].id + ":";
        for (double d : m.moves)
          text += " " + std::to_string(d * 1000.0) + " (" + std::to_string(echoes.at(clip, d)) + "/" +
                  std::to_string(echoes.at(m.partner, d)) + ")";
        for (double d : m.faint) text += " faint " + std::to_string(d * 1000.0);
        write_stderr_line(text);
      }
    // The later placements that every pair of the clip showing a cluster
    // and holding it where it stands holds (but a partner itself displaced),
    // that pairs with two other devices at least hold, and that the clip's
    // own sound repeats at clearly more than each partner's
    // (kOwnRepeatMargin). Pairs with three other devices need no repeat:
    // noise buries a clip's repeat in its own sound, and three partners'
    // reflections do not meet at one delay by chance.
    std::vector<std::pair<double, float>> confirmed;
    for (const auto& [move, s] : laterMoves[clip]) {
      std::set<std::string> against;
      for (const std::uint64_t partner : s.against)
        if (!displaced(laterMoves[partner], clips[clip].device)) against.insert(clips[partner].device);
      const float own = echoes.at(clip, move);
      const bool ownRepeat = std::all_of(s.holders.begin(), s.holders.end(), [&](std::uint64_t partner) {
        return own > kOwnRepeatMargin * echoes.at(partner, move);
      });
      if (against.empty() && (s.holding.size() >= 3 || (s.holding.size() >= 2 && ownRepeat))) {
        confirmed.emplace_back(move, own);
      } else if (s.holding.size() >= 2) {
        if (against.size() <= kDeviceMoveAgainst) nearlyHeld[clip].push_back(move);
        if (debug)
          write_stderr_line("echo move turned down: " + clips[clip].id + " " + std::to_string(move * 1000.0) +
                            " ms later, held by " + std::to_string(s.holding.size()) + " devices, " +
                            std::to_string(against.size()) + " against" +
                            (ownRepeat ? std::string() : ", its own repeat not clear of a partner's"));
      }
    }
    // The reflection the joins took repeats with the direct sound as well as
    // with the other reflections; of the placements that repeat about as
    // strongly as the strongest, the latest is the direct sound.
    float strongest = 0.0f;
    for (const auto& [move, own] : confirmed) strongest = std::max(strongest, own);
    for (const auto& [move, own] : confirmed)
      if (own >= kDirectShare * strongest) chosen[clip] = std::max(chosen[clip], move);
    if (debug && chosen[clip] != 0.0)
      write_stderr_line("direct sound: " + clips[clip].id + " moves " +
                        std::to_string(chosen[clip] * 1000.0) + " ms later, past its reflections");
  }
  // A microphone that stays where it is hears its reflections at the same
  // delays in every clip: a move nearly held stands where another clip of
  // the device moved on its own evidence.
  for (std::uint64_t clip = 0; clip < table.size(); ++clip) {
    double move = chosen[clip];
    if (move == 0.0)
      for (const double m : nearlyHeld[clip])
        for (std::uint64_t other = 0; other < table.size(); ++other)
          if (other != clip && clips[other].device == clips[clip].device && chosen[other] != 0.0 &&
              std::fabs(chosen[other] - m) <= kEchoAgree)
            move = std::max(move, m);
    if (debug && move != chosen[clip])
      write_stderr_line("direct sound: " + clips[clip].id + " moves " + std::to_string(move * 1000.0) +
                        " ms later, where its device's other clip moved");
    table[clip].offset += move;
  }
}

}  // namespace velmo
