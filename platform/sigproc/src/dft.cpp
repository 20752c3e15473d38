#include "sigproc/dft.h"

#include <fftw3.h>

#include <list>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>

namespace sigproc {

namespace {

enum class Kind
{
    RealForward,
    ComplexForward,
    ComplexInverse
};

struct PlanKey
{
    Kind kind;
    int n;
    bool inPlace;
    bool aligned;

    bool operator<(const PlanKey& o) const
    {
        return std::tie(kind, n, inPlace, aligned) < std::tie(o.kind, o.n, o.inPlace, o.aligned);
    }
};

using PlanPtr = std::shared_ptr<std::remove_pointer_t<fftwf_plan>>;

// Never destroyed: a plan may be released by a thread still running at exit.
std::mutex& plannerMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// The FFTW planner is not thread-safe, executing a plan with the new-array functions is. Plans
// are therefore made, looked up and destroyed under one lock and executed outside it. The cache
// keeps the most recently used plans only: a plan pushed out stays alive until the transforms
// executing it are done, because each of them holds a reference.
class PlanCache
{
public:
    // Plans per kind, length and layout kept at most; a measurement uses a handful of lengths.
    static constexpr size_t Capacity = 16;

    ~PlanCache() { clear(); }

    // Plans with FFTW_ESTIMATE, which leaves the arrays untouched, on the caller's own arrays, so
    // the plan's alignment assumption is that of arrays the caller passes.
    PlanPtr plan(const PlanKey& key, float* realIn, fftwf_complex* in, fftwf_complex* out)
    {
        // Declared before the lock: a plan pushed out is destroyed after the lock is released,
        // since its deleter takes the lock itself.
        PlanPtr evicted;
        std::lock_guard<std::mutex> lock(plannerMutex());
        for (auto it = m_plans.begin(); it != m_plans.end(); ++it) {
            if (!(it->first < key) && !(key < it->first)) {
                m_plans.splice(m_plans.begin(), m_plans, it);
                return m_plans.front().second;
            }
        }
        const unsigned flags = FFTW_ESTIMATE | (key.aligned ? 0u : unsigned(FFTW_UNALIGNED));
        fftwf_plan p = nullptr;
        switch (key.kind) {
        case Kind::RealForward:
            p = fftwf_plan_dft_r2c_1d(key.n, realIn, out, flags);
            break;
        case Kind::ComplexForward:
            p = fftwf_plan_dft_1d(key.n, in, out, FFTW_FORWARD, flags);
            break;
        case Kind::ComplexInverse:
            p = fftwf_plan_dft_1d(key.n, in, out, FFTW_BACKWARD, flags);
            break;
        }
        if (!p)
            return PlanPtr();
        PlanPtr plan(p, [](fftwf_plan q) {
            std::lock_guard<std::mutex> destroyLock(plannerMutex());
            fftwf_destroy_plan(q);
        });
        m_plans.emplace_front(key, plan);
        if (m_plans.size() > Capacity) {
            evicted = std::move(m_plans.back().second);
            m_plans.pop_back();
        }
        return plan;
    }

    int count()
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        return int(m_plans.size());
    }

    void clear()
    {
        std::list<std::pair<PlanKey, PlanPtr>> dropped;
        {
            std::lock_guard<std::mutex> lock(plannerMutex());
            dropped.swap(m_plans);
        }
    }

private:
    // Most recently used first.
    std::list<std::pair<PlanKey, PlanPtr>> m_plans;
};

PlanCache& cache()
{
    static PlanCache instance;
    return instance;
}

bool isAligned(const void* p)
{
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0;
}

fftwf_complex* asFftw(const Complex* p)
{
    // std::complex<float> and fftwf_complex share their layout (two floats, real first).
    return reinterpret_cast<fftwf_complex*>(const_cast<Complex*>(p));
}

Status complexTransform(Kind kind, const Complex* in, Complex* out, int n)
{
    if (!in || !out || n < 1)
        return Status::BadArgument;
    const PlanKey key{kind, n, in == out, isAligned(in) && isAligned(out)};
    const PlanPtr p = cache().plan(key, nullptr, asFftw(in), asFftw(out));
    if (!p)
        return Status::Failed;
    fftwf_execute_dft(p.get(), asFftw(in), asFftw(out));
    return Status::Ok;
}

} // namespace

Status realForward(const float* in, Complex* out, int n)
{
    if (!in || !out || n < 1)
        return Status::BadArgument;
    // An out-of-place real-to-complex plan keeps its input, so the const input is safe to pass.
    float* input = const_cast<float*>(in);
    const PlanKey key{Kind::RealForward, n, false, isAligned(in) && isAligned(out)};
    const PlanPtr p = cache().plan(key, input, nullptr, asFftw(out));
    if (!p)
        return Status::Failed;
    fftwf_execute_dft_r2c(p.get(), input, asFftw(out));
    return Status::Ok;
}

Status complexForward(const Complex* in, Complex* out, int n)
{
    return complexTransform(Kind::ComplexForward, in, out, n);
}

Status complexInverse(const Complex* in, Complex* out, int n)
{
    const Status status = complexTransform(Kind::ComplexInverse, in, out, n);
    if (status != Status::Ok)
        return status;
    const float scale = 1.0f / float(n);
    for (int i = 0; i < n; ++i)
        out[i] *= scale;
    return Status::Ok;
}

int cachedPlanCount()
{
    return cache().count();
}

void clearPlanCache()
{
    cache().clear();
}

} // namespace sigproc
