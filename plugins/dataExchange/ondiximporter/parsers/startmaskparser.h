#pragma once

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

class CableNode;
class TaskNode;

namespace OndixImporter {

class OndixMeasurementEntry;
class OndixSession;

// Reads the start-mask file "StartMask.dat" of the session's source folder into one cable node
// with its two stations and its segments per phase, and one task node.
class StartMaskParser
{
public:
    // A cable segment or joint as the start mask describes it.
    struct Segment
    {
        QString typeName;
        // The phase key: phase index, 1000 for all phases.
        int phase = 0;
        // Metres; 0 for joints.
        int length = 0;
        // Metres from the near end.
        int position = 0;
        bool isJoint = false;
    };

    explicit StartMaskParser(OndixSession* session);

    // Rebuilds the nodes from the file; the file is read again only when folder or codec
    // changed or the last parse failed.
    bool parse();
    QSharedPointer<CableNode> cableNode() const { return m_cableNode; }
    QSharedPointer<TaskNode> taskNode() const { return m_taskNode; }
    // Why the last parse failed, naming the file; empty after a success.
    const QString& errorText() const { return m_errorText; }
    // The segments of the last parse by phase key, each list in position order.
    const QHash<int, QList<Segment>>& segments() const { return m_segments; }

    // The inception or extinction voltage of a PDIV or PDEV measurement's own phase.
    void addPhaseVoltages(OndixMeasurementEntry* entry) const;

private:
    bool read(const QString& folder);
    void releaseNodes();

    OndixSession* m_session;
    QString m_sourcePath;
    QString m_codecName;
    bool m_succeeded = false;
    QString m_errorText;
    QSharedPointer<CableNode> m_cableNode;
    QSharedPointer<TaskNode> m_taskNode;
    QHash<int, QList<Segment>> m_segments;
};

} // namespace OndixImporter
