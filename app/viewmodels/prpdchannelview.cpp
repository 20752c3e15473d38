/*
 * Keeps one shared matrix pointer behind a read-write lock, so the thread that delivers a matrix
 * and the one that takes it out exchange only the pointer, not the cells.
 */
#include "viewmodels/prpdchannelview.h"

PrPdChannelView::PrPdChannelView(const QSharedPointer<AbstractChannel>& channel, int token,
                                 QObject* parent)
    : AbstractChannelView(PrPd, channel, ViewConfig(), token, parent)
{}

PrPdChannelView::~PrPdChannelView()
{
    QWriteLocker locker(&m_matrixLock);
    m_matrix.reset();
}

bool PrPdChannelView::isEmptyMatrix(const Matrix& matrix)
{
    // Both sizes must be 0: a matrix of 0 columns and 5 rows still counts as held.
    return !matrix || (matrix->cols == 0 && matrix->rows == 0);
}

bool PrPdChannelView::isEmpty() const
{
    QReadLocker locker(&m_matrixLock);
    return isEmptyMatrix(m_matrix);
}

bool PrPdChannelView::clear()
{
    QWriteLocker locker(&m_matrixLock);
    if (isEmptyMatrix(m_matrix))
        return false;
    m_matrix.reset();
    return true;
}

PrPdChannelView::Matrix PrPdChannelView::matrix() const
{
    QReadLocker locker(&m_matrixLock);
    return m_matrix;
}

PrPdChannelView::Matrix PrPdChannelView::takeMatrix()
{
    Matrix taken;
    QWriteLocker locker(&m_matrixLock);
    taken.swap(m_matrix);
    return taken;
}

void PrPdChannelView::setMatrix(const Matrix& matrix)
{
    clearAndNotify();
    if (matrix) {
        QWriteLocker locker(&m_matrixLock);
        m_matrix = matrix;
    }
    // Emitted after the write lock's scope has closed, because a directly connected slot calling
    // takeMatrix would block on it.
    emit dataChanged(token());
}
