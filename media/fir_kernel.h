// The dot products of the analysis filters, many outputs at a time.
//
// out[b] = float( sum over j of double(taps[j] * base[offsets[j] + b]) ),
// each product a float product, widened and added in tap order into its own
// double. Every output keeps exactly that order on every path, so the SIMD
// paths only run several outputs side by side and give the scalar bits.
//
//   fir_outputs(taps.data(), offsets.data(), taps.size(), rows, count, out);
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo {

enum class FirPath { scalar, sse2, avx2 };

// The fastest path this processor runs.
FirPath best_fir_path();
bool fir_path_available(FirPath path);

void fir_outputs(const float* taps, const std::uint32_t* offsets, std::size_t tapCount, const float* base,
                 std::size_t count, float* out);
// The same on a chosen path (which must be available), for checking that all
// paths agree bit for bit.
void fir_outputs_on(FirPath path, const float* taps, const std::uint32_t* offsets, std::size_t tapCount,
                    const float* base, std::size_t count, float* out);

}  // namespace velmo
