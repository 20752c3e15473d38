// A data-exchange plugin for the tests, written from the plugin contract alone. Each build of it
// sets its identity and which directions it offers:
//   FAKE_NAME, FAKE_UUID, FAKE_TYPE_UUID  texts
//   FAKE_IMPORT, FAKE_EXPORT              1 when the plugin gives that session
// Sessions record what the program tells them in their "calls" property, so that tests see the
// order of the calls without this plugin's headers.

#include "exchange/cablereaderinterface.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataexportinterface.h"
#include "exchange/dataexportsession.h"
#include "exchange/dataimportsession.h"
#include "exchange/taskreaderinterface.h"

#include <QObject>
#include <QStringList>
#include <QtPlugin>

namespace {

// Writes a missing id as a short word, so an expected call can be spelled out in a test without a
// row of zeros.
QString text(const QUuid& uuid)
{
    return uuid.isNull() ? QStringLiteral("null") : uuid.toString();
}

} // namespace

// MEMBER makes the property readable and writable without accessor methods, so a test can get the
// list with property() and empty it with setProperty(). There is no change signal: the list has to
// be read after the calls in question.
class FakeExportSession : public DataExportSession
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls MEMBER m_calls)
public:
    using DataExportSession::DataExportSession;
    // Questions are recorded like commands, so a repeated validity check shows up in the list too.
    bool isValid() override
    {
        record(QStringLiteral("isValid"));
        return true;
    }
    void reset() override { record(QStringLiteral("reset")); }
    void createConfigurationWidget(QLayout*) override
    {
        record(QStringLiteral("createConfigurationWidget"));
    }
    void release() override { record(QStringLiteral("release")); }

private:
    void record(const QString& call) { m_calls.append(call); }
    QStringList m_calls;
};

// Takes an export and does nothing with it. start() drops the node and reports neither progress
// nor an end, so a caller waiting for a result from this exporter waits in vain.
class FakeExporter : public QObject, public DataExportInterface
{
    Q_OBJECT
public:
    using QObject::QObject;
    void start(QSharedPointer<DataExchangeNode>) override {}
    bool cancel() override { return true; }
};

// Records the common session calls under the same texts as the export session, and also the known
// cables, stations and segment descriptions the program passes in.
class FakeImportSession : public DataImportSession
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls MEMBER m_calls)
public:
    using DataImportSession::DataImportSession;
    bool isValid() override
    {
        record(QStringLiteral("isValid"));
        return true;
    }
    void reset() override { record(QStringLiteral("reset")); }
    void createConfigurationWidget(QLayout*) override
    {
        record(QStringLiteral("createConfigurationWidget"));
    }
    void release() override { record(QStringLiteral("release")); }

    void addKnownCable(const QString& number, const QString&, const QString&,
                       const QUuid& cableUuid) override
    {
        // Keeps the number and the id and drops the two texts between them. A cable "K1" without
        // an id becomes "cable K1 null". Both values go into one arg() call, so a "%2" inside the
        // number is not replaced by the id.
        record(QStringLiteral("cable %1 %2").arg(number, text(cableUuid)));
    }
    void addKnownStation(const QString& name, const QString&, const QUuid& stationUuid) override
    {
        record(QStringLiteral("station %1 %2").arg(name, text(stationUuid)));
    }
    // Of the two ids only the first is recorded. The number and the second id leave no trace in
    // the list.
    void addKnownSegmentDescription(const QString& name, double, const QUuid& isolationUuid,
                                    const QUuid&) override
    {
        record(QStringLiteral("description %1 %2").arg(name, text(isolationUuid)));
    }
    void setKnownSegmentDescriptionNames(const QStringList& names) override
    {
        // Records how many names came, not which: three names give "names 3".
        record(QStringLiteral("names %1").arg(names.size()));
    }

private:
    void record(const QString& call) { m_calls.append(call); }
    QStringList m_calls;
};

// A source that loads well but is empty. The answers agree with each other: no ids are listed,
// none is known, and taking one gives null.
class FakeCableReader : public QObject, public CableReaderInterface
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool load() override { return true; }
    QList<QUuid> takeCables() override { return {}; }
    bool hasCable(const QUuid&) override { return false; }
    QSharedPointer<CableNode> takeCable(const QUuid&) override { return nullptr; }
};

// Loads well and offers no tasks. Each way of asking for measurement data is refused, so no
// request made here is ever under way.
class FakeTaskReader : public QObject, public TaskReaderInterface
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool load() override { return true; }
    QList<QUuid> takeTasks() override { return {}; }
    QSharedPointer<TaskNode> takeTask(const QUuid&) override { return nullptr; }
    QVariant parameterData(int, int) override { return QVariant(); }
    bool requestMeasurementData(int) override { return false; }
    bool takeChannelData(int, int, ChannelData*) override { return false; }
    bool copyMeasurementData(int) override { return false; }
    QSharedPointer<MeasurementNode> measurementInfo(int) override { return nullptr; }
    // Gives the ids back unchanged and touches no file.
    QVector<QUuid> copyReports(const QVector<QUuid>& reportIds) override { return reportIds; }
};

class FakeExchangePlugin : public QObject, public DataExchangePluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DataExchangePluginInterface")
    Q_INTERFACES(DataExchangePluginInterface)
public:
    // The macro has to be a string literal, because description() joins it with more text at
    // compile time.
    QString name() override { return QStringLiteral(FAKE_NAME); }
    QString description() override { return QStringLiteral(FAKE_NAME " for the tests"); }
    QString version() override { return QStringLiteral("1.0.0"); }
    // A text that is no valid id gives a null QUuid without any error, so a typo in the build
    // settings shows only in the tests.
    QUuid uuid() override { return QUuid(QStringLiteral(FAKE_UUID)); }
    QUuid typeUuid() override { return QUuid(QStringLiteral(FAKE_TYPE_UUID)); }

    CableReaderInterface* createCableReader(DataImportSession* session) override
    {
        // The cast gives null for a null session and for one of another plugin, and then no reader
        // is made. Otherwise the session becomes the parent, so the reader is deleted with it at
        // the latest.
        auto* own = qobject_cast<FakeImportSession*>(session);
        return own ? new FakeCableReader(own) : nullptr;
    }
    TaskReaderInterface* createTaskReader(DataImportSession* session) override
    {
        auto* own = qobject_cast<FakeImportSession*>(session);
        return own ? new FakeTaskReader(own) : nullptr;
    }
    DataExportInterface* createExporter(DataExportSession* session) override
    {
        // An import session fails this cast as well, so an exporter can only be had from this
        // plugin's own export session.
        auto* own = qobject_cast<FakeExportSession*>(session);
        return own ? new FakeExporter(own) : nullptr;
    }
    DataImportSession* createImportSession(QObject* parent) override
    {
        // The macro is a constant of the build, but both branches are compiled. With 0 the result
        // is null, and without an import session no reader can be made either.
        return FAKE_IMPORT ? new FakeImportSession(parent) : nullptr;
    }
    DataExportSession* createExportSession(QObject* parent) override
    {
        return FAKE_EXPORT ? new FakeExportSession(parent) : nullptr;
    }
};

#include "fakeexchangeplugin.moc"
