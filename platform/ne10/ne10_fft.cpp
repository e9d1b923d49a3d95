#include "platform/ne10/ne10_fft.h"

#include <fftw3.h>

#include <array>
#include <cstddef>
#include <memory>
#include <new>

#include "platform/ne10/fftw_planner_lock.h"

static_assert(sizeof(ne10_fft_cpx_float32_t) == sizeof(fftwf_complex),
              "complex samples are handed to FFTW without conversion");

namespace {

constexpr ne10_int32_t kMaxLength = ne10_int32_t{1} << 30;

// FFTW's new-array execute functions need arrays of the same alignment class
// as the planning arrays and the same in-place choice. Every configuration
// therefore holds one plan per combination it may meet: planned on arrays from
// fftwf_malloc (SIMD-aligned, the fast path for the library's 64-byte aligned
// buffers) and planned FFTW_UNALIGNED for anything else.
enum Alignment { kAligned = 0, kUnaligned = 1, kAlignments = 2 };

bool IsSimdAligned(const void* p) {
  return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0;
}

Alignment AlignmentOf(const void* a, const void* b) {
  return IsSimdAligned(a) && IsSimdAligned(b) ? kAligned : kUnaligned;
}

constexpr unsigned PlannerFlags(Alignment alignment) {
  // FFTW_ESTIMATE never touches the planning arrays and plans in microseconds,
  // so construction stays cheap even for long transforms.
  return FFTW_ESTIMATE | (alignment == kUnaligned ? FFTW_UNALIGNED : 0u);
}

// Arrays that exist only while plans are made; with FFTW_ESTIMATE their
// contents are never read or written.
struct PlanningArrays {
  explicit PlanningArrays(size_t bytes) : in(fftwf_malloc(bytes)), out(fftwf_malloc(bytes)) {}
  ~PlanningArrays() {
    fftwf_free(in);
    fftwf_free(out);
  }
  PlanningArrays(const PlanningArrays&) = delete;
  PlanningArrays& operator=(const PlanningArrays&) = delete;
  bool ok() const { return in && out; }

  void* in;
  void* out;
};

void DestroyPlan(fftwf_plan& plan) {
  if (plan) {
    fftwf_destroy_plan(plan);
    plan = nullptr;
  }
}

}  // namespace

struct ne10_fft_state_float32_t {
  enum Direction { kForward = 0, kInverse = 1, kDirections = 2 };
  enum Placement { kOutOfPlace = 0, kInPlace = 1, kPlacements = 2 };

  // Destruction and creation run under the planner lock (see the callers).
  ~ne10_fft_state_float32_t() {
    for (auto& byPlacement : plans) {
      for (auto& byAlignment : byPlacement) {
        for (fftwf_plan& plan : byAlignment) {
          DestroyPlan(plan);
        }
      }
    }
  }

  bool Plan(PlanningArrays& arrays) {
    auto* in = static_cast<fftwf_complex*>(arrays.in);
    auto* out = static_cast<fftwf_complex*>(arrays.out);
    for (int direction = 0; direction < kDirections; ++direction) {
      const int sign = direction == kForward ? FFTW_FORWARD : FFTW_BACKWARD;
      for (int alignment = 0; alignment < kAlignments; ++alignment) {
        const unsigned flags = PlannerFlags(static_cast<Alignment>(alignment));
        fftwf_plan& outOfPlace = plans[direction][kOutOfPlace][alignment];
        fftwf_plan& inPlace = plans[direction][kInPlace][alignment];
        outOfPlace = fftwf_plan_dft_1d(nfft, in, out, sign, flags);
        inPlace = fftwf_plan_dft_1d(nfft, in, in, sign, flags);
        if (!outOfPlace || !inPlace) {
          return false;
        }
      }
    }
    return true;
  }

  ne10_int32_t nfft = 0;
  // 1/N, applied after the inverse transform (FFTW computes it undivided).
  float inverseScale = 1.0f;
  std::array<std::array<std::array<fftwf_plan, kAlignments>, kPlacements>, kDirections> plans{};
};

struct ne10_fft_r2c_state_float32_t {
  ~ne10_fft_r2c_state_float32_t() {
    for (fftwf_plan& plan : plans) {
      DestroyPlan(plan);
    }
  }

  bool Plan(PlanningArrays& arrays) {
    for (int alignment = 0; alignment < kAlignments; ++alignment) {
      plans[alignment] = fftwf_plan_dft_r2c_1d(nfft, static_cast<float*>(arrays.in),
                                               static_cast<fftwf_complex*>(arrays.out),
                                               PlannerFlags(static_cast<Alignment>(alignment)));
      if (!plans[alignment]) {
        return false;
      }
    }
    return true;
  }

  ne10_int32_t nfft = 0;
  std::array<fftwf_plan, kAlignments> plans{};
};

namespace {

// Makes a configuration of either kind; null on a bad length or a failure.
template <typename State>
State* AllocState(ne10_int32_t nfft) {
  if (nfft < 1 || nfft > kMaxLength) {
    return nullptr;
  }
  // Both kinds plan on at most nfft complex values per array (the real
  // transform's output has nfft / 2 + 1).
  PlanningArrays arrays(static_cast<size_t>(nfft) * sizeof(fftwf_complex));
  if (!arrays.ok()) {
    return nullptr;
  }
  std::unique_ptr<State> state(new (std::nothrow) State);
  if (!state) {
    return nullptr;
  }
  state->nfft = nfft;
  const auto planner = platform::LockFftwPlanner();
  if (!state->Plan(arrays)) {
    state.reset();  // destroys the partial plans while the lock is held
    return nullptr;
  }
  return state.release();
}

template <typename State>
void DestroyState(State* state) {
  if (state) {
    const auto planner = platform::LockFftwPlanner();
    delete state;
  }
}

}  // namespace

extern "C" {

ne10_fft_cfg_float32_t ne10_fft_alloc_c2c_float32_neon(ne10_int32_t nfft) {
  ne10_fft_cfg_float32_t cfg = AllocState<ne10_fft_state_float32_t>(nfft);
  if (cfg) {
    cfg->inverseScale = 1.0f / static_cast<float>(nfft);
  }
  return cfg;
}

void ne10_fft_c2c_1d_float32_neon(ne10_fft_cpx_float32_t* fout, ne10_fft_cpx_float32_t* fin,
                                  ne10_fft_cfg_float32_t cfg, ne10_int32_t inverse_fft) {
  if (!cfg || !fin || !fout) {
    return;
  }
  using State = ne10_fft_state_float32_t;
  const int direction = inverse_fft ? State::kInverse : State::kForward;
  const int placement = fin == fout ? State::kInPlace : State::kOutOfPlace;
  fftwf_execute_dft(cfg->plans[direction][placement][AlignmentOf(fin, fout)],
                    reinterpret_cast<fftwf_complex*>(fin), reinterpret_cast<fftwf_complex*>(fout));
  if (inverse_fft) {
    auto* values = reinterpret_cast<float*>(fout);
    const float scale = cfg->inverseScale;
    const ptrdiff_t count = 2 * static_cast<ptrdiff_t>(cfg->nfft);
    for (ptrdiff_t i = 0; i < count; ++i) {
      values[i] *= scale;
    }
  }
}

void ne10_fft_destroy_c2c_float32(ne10_fft_cfg_float32_t cfg) { DestroyState(cfg); }

ne10_fft_r2c_cfg_float32_t ne10_fft_alloc_r2c_float32(ne10_int32_t nfft) {
  return AllocState<ne10_fft_r2c_state_float32_t>(nfft);
}

void ne10_fft_r2c_1d_float32_neon(ne10_fft_cpx_float32_t* fout, ne10_float32_t* fin,
                                  ne10_fft_r2c_cfg_float32_t cfg) {
  if (!cfg || !fin || !fout) {
    return;
  }
  fftwf_execute_dft_r2c(cfg->plans[AlignmentOf(fin, fout)], fin,
                        reinterpret_cast<fftwf_complex*>(fout));
}

void ne10_fft_destroy_r2c_float32(ne10_fft_r2c_cfg_float32_t cfg) { DestroyState(cfg); }

}  // extern "C"
