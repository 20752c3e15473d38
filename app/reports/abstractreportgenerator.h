#pragma once

#include "data/channelkey.h"
#include "data/parameterinfo.h"
#include "data/timespan.h"

#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

class AbstractChannelView;
class AbstractReportDataSource;
class DataContainer;
class Report;

// What the parameter look-ups of the generators return; an invalid value with a default info
// when nothing was found.
struct ParameterValue
{
    QVariant value;
    ParameterInfo info;
};

// The base of the report section generators: each fills the parameters, tables and pictures of
// one section into a data source for one report. The print and share jobs call build once per
// generator on the background worker.
class AbstractReportGenerator : public QObject
{
    Q_OBJECT
public:
    explicit AbstractReportGenerator(const QString& key, QObject* parent = nullptr);
    ~AbstractReportGenerator() override;

    QString key() const { return m_key; }
    int imageDpi() const { return m_imageDpi; }

    bool build(AbstractReportDataSource& dataSource, Report* report);
    // What of the section's data could not be read during the last build, in the operator's
    // words; empty when everything was read. A report printed with such gaps holds less than
    // the measurements do.
    const QStringList& unreadData() const { return m_unreadData; }

    // A parameter of a device channel of the container (phase -1: any).
    static ParameterValue findChannelParameter(DataContainer* container, int channelSemantic,
                                               int phase, int parameterSemantic,
                                               bool* found = nullptr);
    // scope 1: the container's own parameters, 2: device parameters.
    static ParameterValue findParameter(int scope, DataContainer* container, int semantic,
                                        int phase, bool* found = nullptr);

    // The picture file of a data source: next to a file, prefixed with its base name; inside a
    // folder, as it is.
    static QString imageFilePath(const QString& basePath, const QString& name,
                                 const QString& extension);
    // In millimetres.
    static QSize plotImageSize();

protected:
    virtual bool write(AbstractReportDataSource& dataSource, Report& report) const = 0;
    void noteUnreadData(const QString& what) const;

    // Both true only when the picture file exists afterwards.
    bool renderChargeVoltagePlot(const QString& filePath, DataContainer* container,
                                 const ChannelKey& voltageKey, const ChannelKey& chargeKey,
                                 const Timespan& timespan) const;
    bool renderScopePlot(const QString& filePath, DataContainer* container, const ChannelKey& pdKey,
                         const ChannelKey& pdEventKey, const Timespan& timespan,
                         bool chargeAxisVisible) const;
    QSharedPointer<AbstractChannelView> createChannelView(DataContainer* container,
                                                          const ChannelKey& key) const;

private:
    const QString m_key;
    int m_imageDpi = 100;
    mutable QStringList m_unreadData;
};
