#pragma once

#include "exchange/dataimportsession.h"

#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <memory>

class TaskNode;
struct ChannelData;
struct MeasurementInfo;

namespace OndixImporter {

class OndixMeasurementEntry;
class OndixTaskParser;
class StartMaskParser;
struct OndixMeasurementInfo;

namespace Io {
class ChannelDataLoadQueue;
}

// The import of one oscillating-wave test folder: the chosen folder and text codec, the
// start-mask parser and folder scanner, and one entry per calibration and measurement found.
class OndixSession : public DataImportSession
{
    Q_OBJECT
    // Readable where only the session's QObject is known, as in the program's import screens.
    Q_PROPERTY(QString codecName READ codecName WRITE setCodecName)
public:
    explicit OndixSession(QObject* parent = nullptr);
    ~OndixSession() override;

    // A source is stored and exists.
    bool isValid() override;
    // Clears the source path when there is a source.
    void reset() override;
    void createConfigurationWidget(QLayout* layout) override;
    // Stops the load queue; every request it drops is answered as failed before this returns.
    void release() override;

    StartMaskParser* startMaskParser() const { return m_startMaskParser.get(); }
    OndixTaskParser* taskParser() const { return m_taskParser.get(); }

    // The name of the start mask's text codec ("CP1251", ...); empty for the default.
    const QString& codecName() const { return m_codecName; }
    // A new name with a source set reports configurationChanged.
    void setCodecName(const QString& name);

    // Channel and parameter ids of the current folder, from 1001 on.
    int nextChannelId() { return ++m_channelIdCounter; }
    int nextParameterId() { return ++m_parameterIdCounter; }

    // Files a new measurement under the start mask's task node; null without a task node.
    OndixMeasurementEntry* createMeasurement(const OndixMeasurementInfo& info,
                                             const MeasurementInfo& nodeInfo);
    // Every id for kind 0, else the ids of that kind; in the order they were made.
    QList<int> measurementIds(int kind) const;
    OndixMeasurementEntry* measurementEntry(int id) const;
    // Adds the phase voltages and header details once; false for an unknown id.
    bool prepareMeasurement(int id);
    // Forgets every entry; called whenever the start mask's nodes are replaced.
    void dropMeasurements();

    // Parses the start mask, scans the folder unless its task node was filled by a scan
    // already, and prepares every measurement. True when the start-mask file exists.
    bool loadFolder();

    bool requestCable(const QUuid& id);

    // Why the folder chosen last cannot be imported (its start mask, named, and what is wrong);
    // empty while it can. It outlasts the clearing of the source that follows such a folder, so
    // that the panel can say it.
    const QString& sourceProblem() const { return m_sourceProblem; }

    // A request of type 0: false, with no signal, for an unknown id. An accepted request ends
    // in exactly one finished or failed signal; one for a measurement the queue already holds
    // fails at once.
    bool requestMeasurementData(int id);
    // False, data untouched, for a token without data.
    bool takeChannelData(int measurementId, int token, ChannelData& data);

public slots:
    void onMeasurementDataRequestFinished(qint32 id);
    void onMeasurementDataRequestFailed(qint32 id);
    // Named apart from the interface's reset, which clears the source.
    void resetState();
    void onSourcePathChanged();

private:
    void answerDropped(const QList<int>& ids);
    void noteProblem(int id, const QString& reason);

    int m_channelIdCounter = 0;
    int m_parameterIdCounter = 0;
    QString m_codecName;
    QString m_sourceProblem;
    std::unique_ptr<StartMaskParser> m_startMaskParser;
    std::unique_ptr<OndixTaskParser> m_taskParser;
    std::unique_ptr<Io::ChannelDataLoadQueue> m_loadQueue;
    QHash<int, OndixMeasurementEntry*> m_entries;
    QHash<int, QSet<int>> m_idsByKind;
    // The task node whose measurements the last scan created.
    QWeakPointer<TaskNode> m_scannedTaskNode;
};

} // namespace OndixImporter
