#pragma once

#include "processing/pdanalysis/spbmatrix.h"
#include "viewmodels/abstractchannelview.h"

#include <QReadWriteLock>
#include <QSharedPointer>

// The view of a PRPD channel: a one-place mailbox for the channel's latest histogram matrix.
// The worker puts a matrix in with setMatrix, which replaces one nobody took; the consumer takes
// it out with takeMatrix.
class PrPdChannelView : public AbstractChannelView
{
    Q_OBJECT
public:
    using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

    PrPdChannelView(const QSharedPointer<AbstractChannel>& channel, int token,
                    QObject* parent = nullptr);
    ~PrPdChannelView() override;

    // Null, or a matrix with neither rows nor columns, counts as empty.
    bool isEmpty() const override;
    // Drops a held matrix; false when there was none.
    bool clear() override;

    // The held matrix, left in the view.
    Matrix matrix() const;
    // Takes the held matrix out of the view in one step, so that a matrix the worker delivers
    // meanwhile is never dropped unseen, as it could be between matrix() and clear(). Null when
    // the view is empty.
    Matrix takeMatrix();
    // Replaces the held matrix (emitting dataChanged for the drop when one was not taken yet),
    // then emits dataChanged; a null matrix leaves the view empty.
    void setMatrix(const Matrix& matrix);

private:
    static bool isEmptyMatrix(const Matrix& matrix);

    mutable QReadWriteLock m_matrixLock;
    Matrix m_matrix;
};
