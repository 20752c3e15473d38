/*
 * Describes the leakage-current plots in a TimePlotSection::Section and hands it to
 * TimePlotSection::write together with the data source and the report. The section carries
 * callbacks that pick the marked measurements, tell whether a phase can be plotted and draw one
 * picture. The drawing callback gets its current and voltage points through collectPoints and
 * hands back the time span shown.
 */
#include "reports/leakcurrentgenerator.h"

#include "data/data.h"
#include "devices/measurement.h"
#include "reports/phaseplotwidgetwrappers.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "reports/timeplotsection.h"

#include <QScopedPointer>
#include <QSharedPointer>

namespace {

constexpr int MeanCurrent = 10015;
constexpr int MeanVoltage = 10014;
constexpr int DeviceOrigin = 2;

} // namespace

LeakCurrentGenerator::LeakCurrentGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("LeakCurrent"), parent)
{}

QVector<QPointF> LeakCurrentGenerator::collectPoints(Measurement* measurement, int phase,
                                                     int semantic, Timespan& span) const
{
    return TimePlotSection::collectPoints(measurement, phase, semantic, span);
}

bool LeakCurrentGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    TimePlotSection::Section section;
    section.key = key();
    section.tag = "[LeakCurrentGenerator]:";
    section.function = Q_FUNC_INFO;
    section.header = tr("LeakCurrent", "Header of leakCurrent plots in report");
    section.imagePattern = QStringLiteral("LeakCurrent_%1_L%2");
    section.isMarked = [](const Measurement& m) { return m.isLeakCurrent(); };
    // One of the two channels is enough for a plot; the answer is no when the phase has neither.
    section.isPlottable = [](Measurement& m, int phase) {
        const Data& data = *m.data();
        return !data.findChannels(DeviceOrigin, MeanCurrent, phase).isEmpty() ||
               !data.findChannels(DeviceOrigin, MeanVoltage, phase).isEmpty();
    };
    section.render = [this](const QString& path, Measurement* m, int phase, Timespan& span) {
        // Each curve fills a span of its own; shownSpan then derives the reported one from both.
        Timespan currentSpan;
        Timespan voltageSpan;
        const QVector<QPointF> current = collectPoints(m, phase, MeanCurrent, currentSpan);
        const QVector<QPointF> voltage = collectPoints(m, phase, MeanVoltage, voltageSpan);
        QSharedPointer<LeakCurrentPlotWidgetWrapper> wrapper(
            new LeakCurrentPlotWidgetWrapper(phase, current, voltage));
        span = TimePlotSection::shownSpan(currentSpan, voltageSpan);
        return wrapper->renderDocument(path, QSizeF(plotImageSize()), imageDpi());
    };
    // Without a template the last argument is false, as it is when the template turns these plots
    // off.
    return TimePlotSection::write(section, dataSource, report,
                                  reportTemplate && reportTemplate->leakCurrentPlots());
}
