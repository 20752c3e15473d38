/*
 * Bins a filter's events into a count matrix and adds it to the running total, which each merge
 * replaces with a new matrix.
 */
#include "processing/kernels/lsprpdmergekernel.h"

#include "processing/kernels/concurrentmerger.h"
#include "processing/kernels/prpddatafilter.h"

LsPrPdMergeKernel::LsPrPdMergeKernel()
    : m_axes(PrPdAxes::standard())
{}

Timespan LsPrPdMergeKernel::merge(const PrPdDataFilter& filter, AbstractChannel* phaseChannel)
{
    const Matrix counts = ConcurrentMerger::mergeFilterEvents(m_axes, phaseChannel, filter);
    // The published result may be read elsewhere, so the sum goes into a new matrix.
    Matrix next;
    // Without a total, or with one set from outside in other dimensions, counting starts over,
    // because the matrices must match in size to be added.
    if (!m_result || m_result->cols != m_axes.chargeEdges.size() ||
        m_result->rows != m_axes.phaseEdges.size())
        next = Matrix(
            new SpbMatrix<unsigned int>(m_axes.chargeEdges.size(), m_axes.phaseEdges.size()));
    else
        next = Matrix(new SpbMatrix<unsigned int>(*m_result));
    *next += *counts;
    m_result = next;
    return filter.timespan();
}
