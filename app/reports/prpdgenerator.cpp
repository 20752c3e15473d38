/*
 * Collects the pulse patterns of a task phase by phase, draws each as a PNG file and lists the
 * files in a table of the report's data source. Control runs from write, which picks the phases,
 * through renderPrPdImage to getPrPdData, which sums the matrices of all matching channels in one
 * kernel. CSV output gets nothing from here, XML output gets pictures and rows, and other kinds
 * get the table without rows.
 */
#include "reports/prpdgenerator.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "processing/kernels/prpdhistogrammkernel.h"
#include "reports/abstractreportdatasource.h"
#include "reports/phaseplotwidgetwrappers.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/prpdchannelview.h"

#include <QDebug>
#include <QFileInfo>
#include <QScopedPointer>

#include <algorithm>
#include <limits>

namespace {

constexpr int PrPdSemantic = 10008;
constexpr int AnyOrigin = 3;

} // namespace

PrPdGenerator::PrPdGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("PrPd"), parent)
{}

// Without a task or its data the result is empty. A measurement that has no data or no matching
// channel is passed over, and the others still count.
QVector<QVector3D> PrPdGenerator::getPrPdData(Task* task, int phase) const
{
    PrPdHistogrammKernel kernel;
    if (!task || !task->data()) {
        qDebug() << "[PrPdGenerator]:" << Q_FUNC_INFO << "taskDataPtr is 0!";
        return {};
    }
    ChannelViewRepository* repository = CoreContext::instance()->channelViewRepository();
    // The span runs over the whole range of double, so the read is not narrowed to a part of the
    // measurement.
    const double largest = std::numeric_limits<double>::max();
    const Timespan everything(-largest, largest);
    int index = 0;
    for (Measurement* measurement : task->measurementList({7, 4, 5})) {
        const QSharedPointer<Data> data = measurement ? measurement->data() : nullptr;
        if (!data)
            continue;
        QList<const AbstractChannel*> found =
            qAsConst(*data).findChannels(AnyOrigin, PrPdSemantic, -1);
        if (found.isEmpty()) {
            qWarning() << "[PrPdGenerator]:"
                       << "PrPdEvent channel not found in report";
            continue;
        }
        // Sorting by channel id keeps the index a matrix gets in the kernel from depending on the
        // order in which findChannels lists the channels.
        std::sort(found.begin(), found.end(),
                  [](const AbstractChannel* a, const AbstractChannel* b) {
                      return a->key().id < b->key().id;
                  });
        for (const AbstractChannel* channel : qAsConst(found)) {
            if (!channel) {
                qDebug() << Q_FUNC_INFO << "pdEventChannel is 0!";
                continue;
            }
            if (channel->channelInfo().phaseId != phase)
                continue;
            const ChannelKey channelKey = channel->key();
            // Queued from the worker, the read and refresh jobs run at once inside the calls:
            // the view holds the channel's pattern when they return.
            measurement->readChannel(channelKey, everything);
            // Data and channel are fetched again by key after the read, so the view is made on
            // what the measurement holds now, not on the pointer found earlier.
            const QSharedPointer<Data> current = measurement->data();
            const AbstractChannelPtr pointer = current ? current->channel(channelKey) : nullptr;
            QSharedPointer<PrPdChannelView> view =
                repository ? repository->createPrPdChannelView(pointer, -1) : nullptr;
            if (!view)
                continue;
            measurement->refreshChannelView(view);
            // Taken out of the view at once: only the kernel's sum grows over many measurements.
            const PrPdChannelView::Matrix matrix = view->takeMatrix();
            // The index advances only when a matrix is added, so the numbers stay without gaps: if
            // the second of three matrices is empty, the first and third get 0 and 1.
            if (matrix && (matrix->rows > 0 || matrix->cols > 0)) {
                kernel.addMatrix(index, matrix);
                ++index;
            }
        }
    }
    kernel.accumulate();
    return kernel.points();
}

// An empty pattern is not treated apart: the wrapper is still made and asked to draw, and its
// result alone decides the return value.
bool PrPdGenerator::renderPrPdImage(const QString& filePath, int phase, Task* task) const
{
    const QVector<QVector3D> points = getPrPdData(task, phase);
    QSharedPointer<PrPdPlotWidgetWrapper> wrapper(new PrPdPlotWidgetWrapper(points, phase));
    return wrapper->renderDocument(filePath, QSizeF(plotImageSize()), imageDpi());
}

// Fails only when the report has no task. A picture that cannot be written costs its row but does
// not fail the section.
bool PrPdGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    if (dataSource.isType(AbstractReportDataSource::TypeCsv))
        return true;
    const QString header = tr("PRPD", "Header of prpd plots in report");
    dataSource.addParameter(
        {{QStringLiteral("PrPdHeader"), header}, {key() + QStringLiteral("Title"), header}}, false);
    Task* task = report.task();
    if (!task)
        return false;
    // The caller owns what getTemplate returns; the scoped pointer frees it on each way out.
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    QList<int> phases;
    for (int phase : GlobalConfiguration::phaseList(false, false))
        if (reportTemplate && reportTemplate->prpd(phase))
            phases.append(phase);
    // Pictures and rows follow in ascending phase order, whatever order phaseList gives.
    std::sort(phases.begin(), phases.end());
    if (phases.isEmpty())
        return true;
    // The cable-database export has no folder for pictures: its rows would name files that land
    // in the process's working folder.
    const bool pictures = dataSource.isType(AbstractReportDataSource::TypeXml);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QList<QVariantList> rows;
    if (pictures) {
        for (int phase : qAsConst(phases)) {
            // Phases count from 0 in the code but from 1 in file names: phase 0 is written as
            // PrPdPhaseL1.
            const QString path =
                imageFilePath(dataSource.filePath(), QStringLiteral("PrPdPhaseL%1").arg(phase + 1),
                              QStringLiteral("png"));
            // The row is added after the picture was written, so the table names no file that
            // failed.
            if (renderPrPdImage(path, phase, task))
                rows.append({report.uuid().toString(), config->phaseName(phase),
                             QFileInfo(path).absoluteFilePath()});
        }
    }
    // Added even when there are no rows, so the data source still gets the table with its columns.
    dataSource.addTable({{4, QStringLiteral("ReportUuid")},
                         {4, QStringLiteral("PhaseLabel")},
                         {4, QStringLiteral("PlotImageFile")}},
                        rows, key() + QStringLiteral("DS"));
    return true;
}
