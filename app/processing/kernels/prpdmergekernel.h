#pragma once

#include "processing/kernels/abstractkernel.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QMutex>
#include <QSharedPointer>

#include <atomic>

// Merges incoming PRPD matrices into two results. Views and cancelling jobs ask hasResult from
// other threads while the worker merges: it reads a flag kept in step with the first result,
// never the result itself.
class PrPdMergeKernel : public AbstractKernel
{
public:
    using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

    PrPdMergeKernel() = default;

    // The first result exists and is not 0 x 0.
    bool hasResult() const { return m_hasResult.load(std::memory_order_acquire); }
    Matrix result(bool second) const
    {
        QMutexLocker locker(&m_mutex);
        return m_results[second ? 1 : 0];
    }
    void setResult(bool second, const Matrix& matrix)
    {
        QMutexLocker locker(&m_mutex);
        m_results[second ? 1 : 0] = matrix;
        updateFlag();
    }
    void clearResult(bool second)
    {
        QMutexLocker locker(&m_mutex);
        m_results[second ? 1 : 0].clear();
        updateFlag();
    }

private:
    // Called with the mutex held.
    void updateFlag()
    {
        const Matrix& first = m_results[0];
        m_hasResult.store(first && (first->rows != 0 || first->cols != 0),
                          std::memory_order_release);
    }

    mutable QMutex m_mutex;
    Matrix m_results[2];
    std::atomic<bool> m_hasResult{false};
};
