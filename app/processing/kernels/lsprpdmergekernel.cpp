#include "processing/kernels/lsprpdmergekernel.h"

#include "processing/kernels/concurrentmerger.h"
#include "processing/kernels/prpddatafilter.h"

LsPrPdMergeKernel::LsPrPdMergeKernel()
    : m_axes(PrPdAxes::standard())
{}

Timespan LsPrPdMergeKernel::merge(const PrPdDataFilter& filter, AbstractChannel* phaseChannel)
{
    const Matrix counts = ConcurrentMerger::mergeFilterEvents(m_axes, phaseChannel, filter);
    if (!m_result || m_result->cols != m_axes.chargeEdges.size() ||
        m_result->rows != m_axes.phaseEdges.size())
        m_result = Matrix(
            new SpbMatrix<unsigned int>(m_axes.chargeEdges.size(), m_axes.phaseEdges.size()));
    *m_result += *counts;
    return filter.timespan();
}
