/*
 * Fills the measurement section of a report: parameters and a marker table first, then one table
 * row per localisation plot that has data. For each plot, in creation order, it finds two channels
 * by semantic, loads them over the whole time range, takes phase and texts, and frees the channel
 * data before the next plot. The data source's type decides what a row holds: XML rows carry ids
 * and the name of a picture rendered here, CSV rows carry three texts, and other types get empty
 * rows that only count the plots.
 */
#include "reports/measurementgenerator.h"

#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/uuidtext.h"
#include "db/datacontainerentity.h"
#include "reports/abstractreportdatasource.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "viewmodels/channelplot.h"

#include <QDebug>
#include <QFileInfo>
#include <QScopedPointer>

#include <algorithm>
#include <limits>

namespace {

// The device channel of the semantic, the first of several with a warning; the empty key when
// the plot has none.
ChannelKey plotChannel(const Data& data, int semantic, const QString& plotUuid, const char* what)
{
    QList<const AbstractChannel*> channels = data.findChannels(2, semantic, -1);
    if (channels.isEmpty()) {
        qWarning() << "[MeasurementPart]:"
                   << QStringLiteral("%1 channel not found in ChannelPlot").arg(QLatin1String(what))
                   << plotUuid;
        return ChannelKey();
    }
    // Sorting by id makes the choice repeatable whatever order findChannels returns: channels with
    // ids 7 and 3 give 3.
    std::sort(channels.begin(), channels.end(),
              [](const AbstractChannel* a, const AbstractChannel* b) {
                  return a->key().id < b->key().id;
              });
    if (channels.size() > 1)
        qWarning() << "[MeasurementPart]:"
                   << QStringLiteral("Found more than one %1 channel in ChannelPlot")
                          .arg(QLatin1String(what))
                   << plotUuid << "taking first.";
    return channels.first()->key();
}

} // namespace

MeasurementGenerator::MeasurementGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("Measurement"), parent)
{}

bool MeasurementGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    dataSource.addParameter({{QStringLiteral("MeasurementIndexDSTitle"), tr("Measurement")}},
                            false);
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    // Without localisation diagrams the section ends with its title parameter alone, and true
    // still reports success.
    if (!reportTemplate->localizationDiagrams())
        return true;
    dataSource.addTable({{0, QStringLiteral("Measurement")}}, {},
                        QStringLiteral("MeasurementIndexDS"));
    writeTdrPlots(dataSource, report);
    return true;
}

int MeasurementGenerator::writeTdrPlots(AbstractReportDataSource& dataSource, Report& report) const
{
    const QString header = tr("Localisation", "Header of tdr plots in report");
    dataSource.addParameter(
        {{QStringLiteral("TdrHeader"), header}, {QStringLiteral("TdrDSTitle"), header}}, false);

    const bool xml = dataSource.isType(AbstractReportDataSource::TypeXml);
    const bool csv = dataSource.isType(AbstractReportDataSource::TypeCsv);
    // Values are matched to columns by position, so the order here has to agree with the
    // rows.append calls below: eight values for XML, three for CSV.
    QList<ReportDataColumn> columns;
    if (xml)
        columns = {{4, QStringLiteral("ReportUuid")},  {4, QStringLiteral("MeasurementUuid")},
                   {4, QStringLiteral("DeviceUuid")},  {3, QStringLiteral("PhaseId")},
                   {4, QStringLiteral("PhaseLabel")},  {4, QStringLiteral("AdditionalTitle")},
                   {4, QStringLiteral("Description")}, {4, QStringLiteral("PlotImageFile")}};
    else if (csv)
        columns = {{4, tr("Phase")}, {4, QString()}, {4, tr("Description")}};

    // The registry keeps no order; rows follow the plots' creation, then their ids.
    QList<ChannelPlot*> plots = report.channelPlots(ChannelPlot::TdrPlot);
    std::sort(plots.begin(), plots.end(), [](const ChannelPlot* a, const ChannelPlot* b) {
        const QDateTime ta = a->entity().createdAt();
        const QDateTime tb = b->entity().createdAt();
        // The id decides only between equal times; without it, std::sort could leave such plots in
        // a different order, and so with different picture numbers, on another run.
        if (ta != tb)
            return ta < tb;
        return a->entityId().toString() < b->entityId().toString();
    });

    // For a double, min() is the smallest positive normal value, so the lower end of the range is
    // the negated maximum.
    const double largest = std::numeric_limits<double>::max();
    const Timespan everything(-largest, largest);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QList<QVariantList> rows;
    int index = 0;
    for (ChannelPlot* plot : qAsConst(plots)) {
        const QSharedPointer<Data> data = plot->data();
        // A plot without data takes neither a row nor an index: of three plots with the second
        // empty, the pictures are numbered Tdr0 and Tdr1.
        if (!data)
            continue;
        const QString plotUuid = uuidToText(plot->entityId());
        bool ok = false;
        QString additionalTitle = ParameterHelper::channelPlotAdditionalTitle(*data, &ok);
        if (!ok) {
            qWarning() << "[MeasurementPart]:"
                       << "Can't find paramater channelPlotAdditionalTitle in ChannelPlot"
                       << plotUuid;
            additionalTitle.clear();
        }
        QString description = ParameterHelper::channelPlotDescription(*data, &ok);
        if (!ok) {
            qWarning() << "[MeasurementPart]:"
                       << "Can't find paramater channelPlotDescription in ChannelPlot" << plotUuid;
            description.clear();
        }
        const ChannelKey pdKey = plotChannel(*data, 10002, plotUuid, "Pd");
        const ChannelKey eventKey = plotChannel(*data, 10001, plotUuid, "PdEvent");
        // Queued from the worker, these jobs run at once inside the call: the data are loaded
        // when it returns.
        if (pdKey.id >= 0)
            plot->readChannel(pdKey, everything);
        if (eventKey.id >= 0)
            plot->readChannel(eventKey, everything);
        // Looked up after the reads; a missing key or a null channel makes the phase -1, which
        // gets the undefined label instead of a call to phaseName.
        const AbstractChannelPtr pdChannel =
            pdKey.id >= 0 ? data->channel(pdKey) : AbstractChannelPtr();
        const int phase = pdChannel ? pdChannel->channelInfo().phaseId : -1;
        const QString phaseLabel = phase == -1 ? tr("Undefined Phase") : config->phaseName(phase);

        if (xml) {
            const QString path = imageFilePath(
                dataSource.filePath(), QStringLiteral("Tdr%1").arg(index), QStringLiteral("png"));
            // A failed rendering only logs a warning: the row below still names the file, so the
            // table keeps the plot.
            if (!renderScopePlot(path, plot, pdKey, eventKey, everything, true))
                qWarning() << "[MeasurementPart]:"
                           << "Could not generate TDR plot for ChannelPlot" << plotUuid;
            rows.append({report.uuid().toString(), uuidToText(pdKey.containerUuid),
                         uuidToText(pdKey.deviceUuid), phase, phaseLabel, additionalTitle,
                         description, QFileInfo(path).fileName()});
        } else if (csv) {
            rows.append({phaseLabel, additionalTitle, description});
        } else {
            rows.append(QVariantList());
        }
        // Released only after the picture is rendered, since that draws from the loaded channels;
        // doing it per plot keeps a long report from holding every plot's samples at once.
        plot->freeChannelData();
        ++index;
    }
    // Added even with no rows, so the table exists when no plot was picked or none had data.
    dataSource.addTable(columns, rows, QStringLiteral("TdrDS"));
    return rows.size();
}
