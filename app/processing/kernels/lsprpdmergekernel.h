#pragma once

#include "processing/kernels/abstractkernel.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QSharedPointer>

// Merges the PRPD of a long-time selection; reset drops the merged result.
class LsPrPdMergeKernel : public AbstractKernel
{
public:
    using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

    LsPrPdMergeKernel() = default;
    void reset() override { m_result.clear(); }

    Matrix result() const { return m_result; }
    void setResult(const Matrix& result) { m_result = result; }

private:
    Matrix m_result;
};
