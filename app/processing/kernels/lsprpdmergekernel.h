#pragma once

#include "data/timespan.h"
#include "processing/kernels/abstractkernel.h"
#include "processing/kernels/prpdaxes.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QSharedPointer>

class AbstractChannel;
class PrPdDataFilter;

// Accumulates the PRPD of selected PD events; reset drops the accumulated result.
class LsPrPdMergeKernel : public AbstractKernel
{
public:
    using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

    LsPrPdMergeKernel();
    void reset() override { m_result.clear(); }

    // Adds the filter's events, binned by the phase at their time; the filter's span.
    Timespan merge(const PrPdDataFilter& filter, AbstractChannel* phaseChannel);

    Matrix result() const { return m_result; }
    void setResult(const Matrix& result) { m_result = result; }

private:
    PrPdAxes m_axes;
    Matrix m_result;
};
