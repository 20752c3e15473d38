#include "sigproc/dft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <tuple>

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

// The FFTW planner is not thread-safe, executing a plan with the new-array functions is. Plans
// are therefore made and looked up under one lock and executed outside it; they stay until the
// process ends (or clearPlanCache for measurements).
class PlanCache
{
public:
    ~PlanCache() { clear(); }

    // Plans with FFTW_ESTIMATE, which leaves the arrays untouched, on the caller's own arrays, so
    // the plan's alignment assumption is that of arrays the caller passes.
    fftwf_plan plan(const PlanKey& key, float* realIn, fftwf_complex* in, fftwf_complex* out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_plans.find(key);
        if (it != m_plans.end())
            return it->second;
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
        if (p)
            m_plans.emplace(key, p);
        return p;
    }

    int count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_plans.size());
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_plans)
            fftwf_destroy_plan(entry.second);
        m_plans.clear();
    }

private:
    std::mutex m_mutex;
    std::map<PlanKey, fftwf_plan> m_plans;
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
    fftwf_plan p = cache().plan(key, nullptr, asFftw(in), asFftw(out));
    if (!p)
        return Status::Failed;
    fftwf_execute_dft(p, asFftw(in), asFftw(out));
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
    fftwf_plan p = cache().plan(key, input, nullptr, asFftw(out));
    if (!p)
        return Status::Failed;
    fftwf_execute_dft_r2c(p, input, asFftw(out));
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
