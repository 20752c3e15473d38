/*
 * Adds the VWD section to a report by filling a TimePlotSection::Section and passing it to the
 * shared write. That calls back for each phase of a marked measurement, first to ask whether there
 * are samples and, if so, to draw the picture through renderVwdImage. The renderer collects charge
 * and voltage points, draws them with a plot widget wrapper and hands back the time span for the
 * row's duration.
 */
#include "reports/vwdgenerator.h"

#include "data/channels/abstractchannel.h"
#include "devices/measurement.h"
#include "reports/phaseplotwidgetwrappers.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "reports/timeplotsection.h"

#include <QScopedPointer>
#include <QSharedPointer>

namespace {

constexpr int VwdCharge = 10009;
constexpr int VwdVoltage = 10010;
constexpr int VwdFilteredCharge = 10016;
constexpr int VwdFilteredVoltage = 10017;

} // namespace

VwdGenerator::VwdGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("Vwd"), parent)
{}

QVector<QPointF> VwdGenerator::collectPoints(Measurement* measurement, int phase, int semantic,
                                             Timespan& span) const
{
    return TimePlotSection::collectPoints(measurement, phase, semantic, span);
}

bool VwdGenerator::renderVwdImage(const QString& filePath, Measurement* measurement, int phase,
                                  Timespan& span) const
{
    QVector<QPointF> charge;
    QVector<QPointF> voltage;
    Timespan chargeSpan;
    Timespan voltageSpan;
    const QPair<AbstractChannel*, AbstractChannel*> channels = measurement->vwdChannels(phase);
    // The channels only tell which semantic to load; collectPoints then takes the float device
    // channels of that semantic in the phase. Once a curve has points, a second channel of the
    // same kind, filtered or not, is skipped.
    for (AbstractChannel* channel : {channels.first, channels.second}) {
        if (!channel)
            continue;
        const int semantic = channel->semantic();
        if ((semantic == VwdCharge || semantic == VwdFilteredCharge) && charge.isEmpty())
            charge = collectPoints(measurement, phase, semantic, chargeSpan);
        else if ((semantic == VwdVoltage || semantic == VwdFilteredVoltage) && voltage.isEmpty())
            voltage = collectPoints(measurement, phase, semantic, voltageSpan);
    }
    QSharedPointer<VwdPlotWidgetWrapper> wrapper(new VwdPlotWidgetWrapper(phase, charge, voltage));
    // Set before rendering, so the span is filled in even when the render fails.
    span = TimePlotSection::shownSpan(chargeSpan, voltageSpan);
    return wrapper->renderDocument(filePath, QSizeF(plotImageSize()), imageDpi());
}

bool VwdGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    // Deleted here at the end of write. A report without a template counts as switched off, so the
    // section is left out and write still succeeds.
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    TimePlotSection::Section section;
    section.key = key();
    section.tag = "[VwdGenerator]:";
    section.function = Q_FUNC_INFO;
    section.header = tr("VWD", "Header of vwd plots in report");
    section.imagePattern = QStringLiteral("VWD_%1_L%2");
    section.isMarked = [](const Measurement& m) { return m.isVwd(); };
    // One non-empty channel of the two is enough for a picture.
    section.isPlottable = [](Measurement& m, int phase) {
        const QPair<AbstractChannel*, AbstractChannel*> channels = m.vwdChannels(phase);
        return (channels.first && !channels.first->isEmpty()) ||
               (channels.second && !channels.second->isEmpty());
    };
    section.render = [this](const QString& path, Measurement* m, int phase, Timespan& span) {
        return renderVwdImage(path, m, phase, span);
    };
    return TimePlotSection::write(section, dataSource, report,
                                  reportTemplate && reportTemplate->vwdPlots());
}
