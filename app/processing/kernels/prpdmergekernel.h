#pragma once

#include "data/timespan.h"
#include "processing/kernels/abstractkernel.h"
#include "processing/kernels/prpdaxes.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QSharedPointer>

#include <atomic>
#include <mutex>

class Data;
class PrPdChannel;

// Accumulates the PRPD of a channel's charge against the phase channel of the same phase into
// two results (the second for a positive detect level). Views and cancelling jobs ask hasResult
// from other threads while the worker merges: it reads a flag kept in step with the first
// result, never the result itself. A result, once handed out, is never written: each merge
// publishes a new matrix, so a reader always sees whole chunks.
class PrPdMergeKernel : public AbstractKernel
{
public:
    using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

    PrPdMergeKernel();

    // Adds the charge samples of the span, binned by the phase at their time, to the chosen
    // result; the span that was merged, or the null timespan.
    Timespan merge(const Timespan& span, const Data& data, const PrPdChannel& prpdChannel,
                   bool second);

    // The first result exists and is not 0 x 0.
    bool hasResult() const { return m_hasResult.load(std::memory_order_acquire); }
    Matrix result(bool second) const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_results[second ? 1 : 0];
    }
    void setResult(bool second, const Matrix& matrix)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_results[second ? 1 : 0] = matrix;
        updateFlag();
    }
    // The next merge into the result starts from zero.
    void clearResult(bool second)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_results[second ? 1 : 0].clear();
        updateFlag();
    }
    const PrPdAxes& axes() const { return m_axes; }

private:
    // A new matrix of the axes' dimensions holding current's counts (none where current has
    // other dimensions or is null), for a merge to count into.
    Matrix nextResult(const Matrix& current) const;
    // Replaces the chosen result, which was base when the merge began, by next, base's copy with
    // the merge's counts; where the result changed meanwhile, by the result plus those counts.
    void publish(bool second, const Matrix& base, const Matrix& next);
    // Called with the mutex held.
    void updateFlag()
    {
        const Matrix& first = m_results[0];
        m_hasResult.store(first && (first->rows != 0 || first->cols != 0),
                          std::memory_order_release);
    }

    PrPdAxes m_axes;
    // A standard mutex, so that thread checkers see the hand-over between worker and views.
    mutable std::mutex m_mutex;
    Matrix m_results[2];
    std::atomic<bool> m_hasResult{false};
};
