#pragma once

#include "processing/kernels/abstractkernel.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QMutex>
#include <QSharedPointer>

// Merges incoming PRPD matrices into two results. Views ask hasResult from the GUI thread while
// the worker merges, so the results are guarded.
class PrPdMergeKernel : public AbstractKernel
{
public:
    using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

    PrPdMergeKernel() = default;

    // The first result exists and is not 0 x 0.
    bool hasResult() const
    {
        QMutexLocker locker(&m_mutex);
        return m_results[0] && (m_results[0]->rows != 0 || m_results[0]->cols != 0);
    }
    Matrix result(bool second) const
    {
        QMutexLocker locker(&m_mutex);
        return m_results[second ? 1 : 0];
    }
    void setResult(bool second, const Matrix& matrix)
    {
        QMutexLocker locker(&m_mutex);
        m_results[second ? 1 : 0] = matrix;
    }
    void clearResult(bool second)
    {
        QMutexLocker locker(&m_mutex);
        m_results[second ? 1 : 0].clear();
    }

private:
    mutable QMutex m_mutex;
    Matrix m_results[2];
};
