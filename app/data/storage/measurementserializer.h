#pragma once

#include <QCoreApplication>
#include <QSharedPointer>
#include <QString>

class MeasurementNode;

// Writes a measurement's node tree to its ".measurement" file and reads it back: the
// measurement's identity, its devices, and the descriptors and values of its channels and
// parameters. Used on the background worker, one serializer per read or write.
class MeasurementSerializer
{
    Q_DECLARE_TR_FUNCTIONS(MeasurementSerializer)

public:
    explicit MeasurementSerializer(int version);

    // Replaces the file atomically; the old file stays when anything fails.
    bool write(const QString& path, const QSharedPointer<MeasurementNode>& measurement);
    // Fills a fresh node. A damaged tail does not make the read fail: what came before it is
    // kept, and isComplete() tells the caller that something was lost.
    bool read(const QString& path, const QSharedPointer<MeasurementNode>& measurement);

    QString errorString() const { return m_errorString; }
    // False after a read that stopped at an unknown or unreadable block or before the end of the
    // file, so that the caller can warn before a later save makes the loss permanent.
    bool isComplete() const { return m_complete; }

private:
    int m_version;
    QString m_errorString;
    bool m_complete = true;
};
