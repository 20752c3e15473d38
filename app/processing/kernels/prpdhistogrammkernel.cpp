/*
 * Sums the matrices held under their keys and lists the filled bins as points for display. Adding
 * or removing a matrix does not touch the sum or the points; they change once accumulate or a
 * clearing call runs.
 */
#include "processing/kernels/prpdhistogrammkernel.h"

#include "processing/kernels/prpdaxes.h"

#include <algorithm>

PrPdHistogrammKernel::PrPdHistogrammKernel()
{
    const PrPdAxes axes = PrPdAxes::standard();
    m_chargeEdges = axes.chargeEdges;
    m_phaseEdges = axes.phaseEdges;
}

void PrPdHistogrammKernel::addMatrix(int key, const Matrix& matrix)
{
    if (!matrix || matrix->isEmpty())
        return;
    m_matrices.insert(key, matrix);
}

void PrPdHistogrammKernel::removeMatrix(int key)
{
    m_matrices.remove(key);
}

void PrPdHistogrammKernel::accumulate()
{
    // Starting from nothing keeps a repeated call from counting the same matrices twice.
    clearResult();
    for (const Matrix& matrix : qAsConst(m_matrices)) {
        // The first matrix is assigned rather than added, because the cleared sum has no
        // dimensions yet.
        if (m_accumulated.isEmpty())
            m_accumulated = *matrix;
        else
            m_accumulated += *matrix;
    }
    const int rows = m_accumulated.rows;
    const int cols = m_accumulated.cols;
    // The last row and column lie beyond the last bin of their axis.
    const int phaseBins = std::min(rows - 1, int(m_phaseEdges.size()) - 1);
    // 501 charge edges bound 500 bins, so column 500 is left out; a smaller matrix limits the loop
    // instead.
    const int chargeBins = std::min(cols - 1, int(m_chargeEdges.size()) - 1);
    for (int p = 0; p < phaseBins; ++p) {
        const unsigned int* row = m_accumulated.data + size_t(p) * size_t(cols);
        // Phase edges 0 and 1 give the bin centre 0.5 degrees.
        const float x = (m_phaseEdges[p] + m_phaseEdges[p + 1]) * 0.5f;
        for (int q = 0; q < chargeBins; ++q) {
            const unsigned int count = row[q];
            if (count == 0)
                continue;
            m_points.append(
                QVector3D(x, (m_chargeEdges[q] + m_chargeEdges[q + 1]) * 0.5f, float(count)));
            m_maximum = std::max(m_maximum, count);
        }
    }
}

void PrPdHistogrammKernel::clearResult()
{
    m_maximum = 0;
    m_accumulated = SpbMatrix<unsigned int>();
    m_points.clear();
}

void PrPdHistogrammKernel::reset()
{
    m_matrices.clear();
    clearResult();
}
