/*
 * Runs one report section and gives its subclasses lookups in measured data and rendering of plots
 * into image files. build checks the report and its folder, takes the image resolution from the
 * template and then hands over to write, which does the section's own work. The render methods use
 * that resolution, so they rely on build having run first. Each of them sets up a fresh plot
 * wrapper, lets the view service fill it and writes the picture. Failures come back as false, a
 * null view or an empty ParameterValue.
 */
#include "reports/abstractreportgenerator.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterhelper.h"
#include "db/datacontainerentity.h"
#include "plots/axissettings.h"
#include "plots/gridsettings.h"
#include "reports/abstractreportdatasource.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "reports/scopeplotwidgetwrapper.h"
#include "viewmodels/abstractchannelview.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/viewservice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QScopedPointer>

#include <algorithm>

namespace {

QString uuidText(const DataContainer* container)
{
    return container->entityId().toString(QUuid::WithoutBraces).toUpper();
}

// Compares time spans only and reads no samples. One overlapping chunk is enough; a missing
// channel or one without chunks gives false.
bool hasSamplesIn(const AbstractChannelPtr& channel, const Timespan& timespan)
{
    if (!channel)
        return false;
    const QList<Timespan> chunks = channel->chunkTimespans();
    return std::any_of(chunks.cbegin(), chunks.cend(),
                       [&](const Timespan& chunk) { return chunk.intersects(timespan); });
}

} // namespace

AbstractReportGenerator::AbstractReportGenerator(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
{}

AbstractReportGenerator::~AbstractReportGenerator() = default;

void AbstractReportGenerator::noteUnreadData(const QString& what) const
{
    // Each text is kept once, in the order first noted, so a section that meets the same gap
    // repeatedly reports it once.
    if (!m_unreadData.contains(what))
        m_unreadData.append(what);
}

bool AbstractReportGenerator::build(AbstractReportDataSource& dataSource, Report* report)
{
    // Cleared before the checks, so that even a build that fails early does not show notes from
    // the one before.
    m_unreadData.clear();
    const QString prefix = QStringLiteral("[%1]:").arg(m_key);
    if (!report) {
        qDebug() << prefix << Q_FUNC_INFO << "Report is 0!";
        return false;
    }
    const QString path = report->entity().path();
    // The folder must already exist; it is not created here.
    if (!QDir(path).exists()) {
        qWarning() << prefix << "Output path" << path << "for report data does not exist!";
        return false;
    }
    bool hasTemplate = false;
    // The scoped pointer deletes the template when build returns. A report without data gives a
    // null pointer and no lookup.
    QScopedPointer<ReportTemplate> reportTemplate(
        report->data() ? ParameterHelper::reportTemplate(*report->data(), &hasTemplate) : nullptr);
    // A returned object is not enough: its resolution counts only when hasTemplate was set as
    // well. Otherwise m_imageDpi keeps the value it had, which may come from an earlier build.
    if (reportTemplate && hasTemplate)
        m_imageDpi = reportTemplate->imageDpi();
    return write(dataSource, *report);
}

ParameterValue AbstractReportGenerator::findChannelParameter(DataContainer* container,
                                                             int channelSemantic, int phase,
                                                             int parameterSemantic, bool* found)
{
    // Cleared first, so that every early return below reports "not found". Callers that do not
    // need the answer may pass null.
    if (found)
        *found = false;
    // This shared pointer keeps the data alive while the raw channel and parameter pointers below
    // point into it.
    const QSharedPointer<Data> data = container ? container->data() : QSharedPointer<Data>();
    if (!data)
        return ParameterValue();
    QList<const AbstractChannel*> channels =
        qAsConst(*data).findChannels(2, channelSemantic, phase);
    if (channels.isEmpty())
        return ParameterValue();
    // The store keeps no order among equal matches; the earliest registered one is "first".
    std::sort(channels.begin(), channels.end(),
              [](const AbstractChannel* a, const AbstractChannel* b) {
                  // With ids 12, 7 and 9 the channel with id 7 is used, in whatever order the
                  // search returned them.
                  return a->key().id < b->key().id;
              });
    if (channels.size() > 1)
        qWarning() << "[AbstractReportGenerator]:"
                   << "Found more than one Channel in DataContainer" << uuidText(container)
                   << "- taking first.";
    // Only the first channel is asked. If it lacks the parameter, the others are not tried, even
    // if one of them has it.
    const Parameter* parameter = data->channelParameter(channels.first()->key(), parameterSemantic);
    if (!parameter) {
        qDebug() << "[AbstractReportGenerator]:"
                 << "Parameter not found in DataContainer" << uuidText(container)
                 << parameterSemantic;
        return ParameterValue();
    }
    // A measured value that never came (no test-voltage model in the mode) is not there.
    if (!parameter->value().isValid())
        return ParameterValue();
    if (found)
        *found = true;
    return ParameterValue{parameter->value(), parameter->parameterInfo()};
}

ParameterValue AbstractReportGenerator::findParameter(int scope, DataContainer* container,
                                                      int semantic, int phase, bool* found)
{
    if (found)
        *found = false;
    const QSharedPointer<Data> data = container ? container->data() : QSharedPointer<Data>();
    if (!data)
        return ParameterValue();
    const QList<const Parameter*> parameters =
        qAsConst(*data).findParameters(scope, semantic, phase);
    if (parameters.isEmpty())
        return ParameterValue();
    // Unlike findChannelParameter this does not sort, so "first" is whatever findParameters puts
    // first.
    const Parameter* first = parameters.first();
    // An invalid first value ends the search even when later matches hold a valid one. As this
    // check comes before the warning, several matches are reported only when a value is returned.
    if (!first->value().isValid())
        return ParameterValue();
    if (parameters.size() > 1)
        qWarning() << "[AbstractReportGenerator]:"
                   << "Found more than one parameter:" << first->parameterInfo().name
                   << "in DataContainer:" << uuidText(container) << "- taking first.";
    if (found)
        *found = true;
    return ParameterValue{first->value(), first->parameterInfo()};
}

// Builds the path of an image that belongs to a report file or lies in a folder. "/out/report.xml"
// with "plot1" and "png" gives "/out/reportplot1.png", with no separator added; "/out" gives
// "/out/plot1.png".
QString AbstractReportGenerator::imageFilePath(const QString& basePath, const QString& name,
                                               const QString& extension)
{
    const QFileInfo base(basePath);
    QString prefix;
    QDir folder;
    // The suffix alone decides whether the path is taken as a file; the disk is not consulted.
    if (!base.suffix().isEmpty()) {
        // baseName stops at the first dot, so "a.b.xml" gives the prefix "a".
        prefix = base.baseName();
        folder = base.absoluteDir();
    } else {
        folder = QDir(base.absoluteFilePath());
    }
    return folder.absoluteFilePath(QStringLiteral("%1%2.%3").arg(prefix, name, extension));
}

QSize AbstractReportGenerator::plotImageSize()
{
    // A negative configured width becomes 0, so the size never has a negative side.
    const int width = qMax(0, GlobalConfiguration::instance()->printPlotWidth());
    // Half as high as wide, rounded down: a width of 161 gives a height of 80. The render methods
    // pass these numbers to renderDocument as millimetres.
    return QSize(width, int(width * 0.5));
}

bool AbstractReportGenerator::renderChargeVoltagePlot(const QString& filePath,
                                                      DataContainer* container,
                                                      const ChannelKey& voltageKey,
                                                      const ChannelKey& chargeKey,
                                                      const Timespan& timespan) const
{
    CoreContext* core = CoreContext::instance();
    if (!container || !container->data() || !core->viewService())
        return false;
    // One wrapper per plot: it goes out of scope on every return path and releases its widget
    // then.
    ScopePlotWidgetWrapper wrapper;
    // The titles are looked up in the translations under this fixed context and with the note
    // "phy. unit". Changing either one loses the translated text.
    const char* context = "ChargeVoltageDetailsPlot";

    // Read, changed and written back as a whole, as for the other axes and the grid, so settings
    // not named here keep the widget's values.
    AxisSettings charge = wrapper.axisSettings(0);
    charge.setTitle(QCoreApplication::translate(context, "Charge", "phy. unit"));
    charge.setBaseUnit(QStringLiteral("C"), 2, 2);
    charge.setVisible(true);
    charge.setOption(AxisSettings::MinimalLowerBound, true);
    charge.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    charge.setOption(AxisSettings::MinimalUpperBound, true);
    // A float constant widened to double, so the bound is about 1.00000001e-10 and not the double
    // nearest to 1e-10.
    charge.setOptionValue(AxisSettings::MinimalUpperBound, double(1e-10f));
    charge.setOption(AxisSettings::LowerLimit, true);
    charge.setOptionValue(AxisSettings::LowerLimit, 0.0);
    wrapper.setAxisSettings(0, charge);

    AxisSettings voltage = wrapper.axisSettings(1);
    voltage.setTitle(QCoreApplication::translate(context, "Voltage", "phy. unit"));
    voltage.setBaseUnit(QStringLiteral("V"), 3, 9);
    voltage.setPrefixRangeBegin(7);
    voltage.setVisible(true);
    voltage.setAutoScaling(true);
    wrapper.setAxisSettings(1, voltage);

    AxisSettings time = wrapper.axisSettings(2);
    time.setTitle(QCoreApplication::translate(context, "Time", "phy. unit"));
    time.setScaleType(AxisSettings::Milliseconds);
    time.setLabelsVisible(true);
    // Taken from the same span that is plotted below, so that the axis and the curves agree on
    // where time starts.
    time.setOffset(timespan.begin());
    wrapper.setAxisSettings(2, time);

    GridSettings grid = wrapper.gridSettings();
    grid.setVisible(true);
    wrapper.setGridSettings(grid);

    // The axes and grid are set before the curves are added. If plotting fails, no picture is
    // rendered and no file appears.
    if (!core->viewService()->plotChargeVoltage(&wrapper, container->data().data(), voltageKey,
                                                chargeKey, core->channelViewRepository(), timespan))
        return false;
    // True may also mean that the picture is queued for writing, so the file need not be on disk
    // yet.
    return wrapper.renderDocument(filePath, QSizeF(plotImageSize()), m_imageDpi);
}

bool AbstractReportGenerator::renderScopePlot(const QString& filePath, DataContainer* container,
                                              const ChannelKey& pdKey, const ChannelKey& pdEventKey,
                                              const Timespan& timespan,
                                              bool chargeAxisVisible) const
{
    CoreContext* core = CoreContext::instance();
    if (!container || !container->data() || !core->viewService())
        return false;
    // The view service draws an empty span without complaint; a report shows no empty plot.
    if (!hasSamplesIn(container->data()->channel(pdKey), timespan))
        return false;
    ScopePlotWidgetWrapper wrapper;
    // The general print style comes first and the charge axis after it, so where both touch a
    // setting the axis set-up has the last word.
    core->viewService()->applyPrintStyle(&wrapper, true);
    core->viewService()->setupChargeAxis(&wrapper, 0, chargeAxisVisible);
    if (!core->viewService()->plotPdWithEvents(&wrapper, container->data().data(), pdKey,
                                               pdEventKey, core->channelViewRepository(), timespan))
        return false;
    return wrapper.renderDocument(filePath, QSizeF(plotImageSize()), m_imageDpi);
}

// Returns a null pointer when the container, its data, the view repository or the channel is
// missing, so callers must test the result.
QSharedPointer<AbstractChannelView>
AbstractReportGenerator::createChannelView(DataContainer* container, const ChannelKey& key) const
{
    CoreContext* core = CoreContext::instance();
    if (!container || !container->data() || !core->channelViewRepository())
        return {};
    const AbstractChannelPtr channel = container->data()->channel(key);
    if (!channel)
        return {};
    ChannelViewRepository* repository = core->channelViewRepository();
    // Asked for the other kind, the repository warns about the channel's type.
    const bool pdEvents = channel->channelInfo().type == 3;
    // Both branches are converted to the base pointer because the conditional operator needs one
    // common type.
    QSharedPointer<AbstractChannelView> view =
        pdEvents
            ? QSharedPointer<AbstractChannelView>(repository->createPdEventChannelView(channel, -1))
            : QSharedPointer<AbstractChannelView>(repository->createChannelView(channel, -1));
    // The container refreshes the view before the caller gets it. A repository that returned no
    // view is passed on as null.
    if (view)
        container->refreshChannelView(view);
    return view;
}
