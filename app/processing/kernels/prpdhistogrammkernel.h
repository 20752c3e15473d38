#pragma once

#include "processing/pdanalysis/spbmatrix.h"

#include <QHash>
#include <QSharedPointer>
#include <QVector3D>
#include <QVector>

// Sums the PRPD matrices its user adds under keys (one per view) and turns the sum into points
// (phase bin centre in degrees, charge bin centre in C, count) for display.
class PrPdHistogrammKernel
{
public:
    using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

    PrPdHistogrammKernel();

    // A null or empty matrix is ignored; another under the same key replaces the earlier one.
    void addMatrix(int key, const Matrix& matrix);
    void removeMatrix(int key);
    void accumulate();
    void clearResult();
    void reset();

    const QVector<QVector3D>& points() const { return m_points; }
    const SpbMatrix<unsigned int>& accumulated() const { return m_accumulated; }
    unsigned int maximum() const { return m_maximum; }
    const QVector<float>& chargeEdges() const { return m_chargeEdges; }
    const QVector<float>& phaseEdges() const { return m_phaseEdges; }
    int matrixCount() const { return m_matrices.size(); }

private:
    QHash<int, Matrix> m_matrices;
    QVector<QVector3D> m_points;
    QVector<float> m_chargeEdges;
    QVector<float> m_phaseEdges;
    SpbMatrix<unsigned int> m_accumulated;
    unsigned int m_maximum = 0;
};
