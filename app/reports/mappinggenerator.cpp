/*
 * Maps the partial-discharge events of a task's measurements along the cable, stores them as
 * report records and turns them into pictures for XML output or event rows for CSV output. The
 * records come from one wide pass over the conductor phases, which also fills an event cache; each
 * selected entry of the template's mapping table is then a narrower pass over that cache. For XML
 * the mapping, an optional histogram and the cable plan are prepared separately and lined up by
 * the edges of their plot areas. The cache lives for one writeMapping call.
 */
#include "reports/mappinggenerator.h"
#include "reports/reportpicture.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/displaytexts.h"
#include "data/parameters/parameterhelper.h"
#include "data/uuidtext.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "devices/idcounter.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/mappingevent.h"
#include "processing/mapping/mappingeventcontainer.h"
#include "reports/abstractreportdatasource.h"
#include "reports/histogramplotwidgetwrapper.h"
#include "reports/mappingplotwidgetwrapper.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "ui/plotscreens/plotcursoridcounter.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/viewservice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QScopedPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const Tag = "[MappingPart]:";

constexpr int PdEventSemantic = 10001;
constexpr int DeviceOrigin = 2;
// Stands for all phases together, both as the code of a mapping entry and as the phase index of a
// joint. It is not a conductor phase, so conductorPhases() is used where channels are picked by
// phase.
constexpr int AllPhases = 1000;
// Every class bit but the plot's own selection mark: the stored records take every event.
constexpr int EveryClass = 0x17F;
constexpr int CursorTypeFree = 3;
constexpr int AxisCharge = 0;
constexpr int AxisPosition = 2;
// Operation modes whose events are mapped without a test voltage.
constexpr int DisturbanceLevelMode = 4;
constexpr int SensitivityCheckMode = 10;

// A cell past the end of the row reads as 0.0, so a short row leaves the phases of its missing
// cells unselected instead of failing.
double cell(const ReportTemplate::Row& row, int index)
{
    return row.value(index, 0.0);
}

QSet<int> conductorPhases()
{
    const QList<int> phases = GlobalConfiguration::phaseList(false, false);
    return QSet<int>(phases.cbegin(), phases.cend());
}

int nextCursorId()
{
    return int(plotCursorIdCounter().next());
}

double displayLength(double meters)
{
    return GlobalConfiguration::instance()->metersToDisplayLength(meters);
}

// How a group of cursors looks in a picture.
struct CursorLook
{
    QColor color;
    bool dashed = false;
    bool labelVisible = false;
};

// Adds free cursors (position, label) to the plot. They are made in this thread under an owner
// that moves to the GUI thread before the wrapper gets them, since the plot widget follows their
// signals there; the owner is deleted there after the wrapper.
void addCursors(AbstractPlotWidgetWrapper& wrapper, const QList<QPair<double, QString>>& cursors,
                const CursorLook& look = CursorLook())
{
    if (cursors.isEmpty())
        return;
    auto* owner = new QObject();
    PlotCursorPairList pairs;
    for (const auto& cursor : cursors)
        pairs.append(qMakePair(new PlotCursor(nextCursorId(), cursor.first, cursor.second, owner),
                               CursorType(CursorTypeFree)));
    // The ids are noted while the cursors still belong to this thread. After the move the styling
    // below goes through the wrapper by id and does not touch the cursor objects.
    QList<int> ids;
    for (const auto& pair : qAsConst(pairs))
        ids.append(pair.first->id());
    if (QCoreApplication* application = QCoreApplication::instance())
        owner->moveToThread(application->thread());
    QObject::connect(&wrapper, &QObject::destroyed, owner, &QObject::deleteLater);
    wrapper.addCursor(pairs, true);
    for (int id : qAsConst(ids)) {
        if (look.color.isValid())
            wrapper.setCursorColor(id, look.color);
        if (look.dashed)
            wrapper.setCursorStyle(id, Qt::DashLine);
        if (look.labelVisible)
            wrapper.setCursorLabelVisible(id, true);
    }
}

// The start and the end of the cable.
void addCableEnds(AbstractPlotWidgetWrapper& wrapper, Cable& cable)
{
    addCursors(wrapper,
               {{0.0, MappingGenerator::tr("Start")},
                {displayLength(cable.phaseLength(AllPhases)), MappingGenerator::tr("End")}});
}

// An empty path and an unreadable file both give a null image, which the composing code accepts as
// a picture of size 0.
QImage loadImage(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    QImage image;
    return image.load(path) ? image : QImage();
}

QImage scaledToWidth(const QImage& image, int width)
{
    if (image.isNull())
        return image;
    return image.scaledToWidth(width, Qt::FastTransformation);
}

} // namespace

MappingGenerator::MappingGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("Mapping"), parent)
{}

MappingGenerator::~MappingGenerator() = default;

// The title parameters are set before the mapping is worked out, so they are there even when
// writeMapping gives up early.
bool MappingGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    const QString header = tr("PD-Mapping", "Header of mapping plots in report");
    dataSource.addParameter(
        {{QStringLiteral("MappingHeader"), header}, {key() + QStringLiteral("Title"), header}},
        false);
    return writeMapping(dataSource, report);
}

// A user's verdict outranks the automatic one: the system bits count when no user bit is set. An
// event with SystemHigh and UserRejected therefore reads "User Rejected". A combination of bits
// without a case of its own gives an empty string.
QString MappingGenerator::className(int classification)
{
    using namespace MappingEventClass;
    const int user = classification & UserMask;
    const int bits = user ? user : classification & SystemMask;
    switch (bits) {
    case NoClass:
        return tr("Undefined");
    case SystemLow:
        return tr("Rejected");
    case SystemMedium:
        return tr("Unknown");
    case SystemHigh:
        return tr("Valid");
    case UserRejected:
        return tr("User Rejected");
    case UserUnknown:
        return tr("User Unknown");
    case UserValid:
        return tr("User Valid");
    case SystemDefault:
        return tr("Not Localized");
    default:
        return QString();
    }
}

// Works in two stages. First the events of the conductor phases go to the database as mapping
// records, whatever the template asks for; then the template's table is turned into output rows.
// Returns false without a task, its cable or the task's data, and true when there is simply
// nothing to print, so true does not mean that a table was added.
bool MappingGenerator::writeMapping(AbstractReportDataSource& dataSource, Report& report) const
{
    Task* task = report.task();
    Cable* cable = task ? report.cable(task->cableId()) : nullptr;
    if (!task || !cable)
        return false;

    // The PD events of the task's channels are read once and serve every mapping of this print.
    EventCache cache;
    double maxSetVoltage = 0.0;
    {
        // The range from 0 with a maximum of -1 has no upper limit, and the mask takes the
        // template's class filter out of play. Because this pass covers the conductor phases, it
        // also puts their channels into the cache, and the passes below need no further channel
        // reads.
        const std::unique_ptr<MappingEventContainer> all =
            computeMappingData(maxSetVoltage, *task, *cable, conductorPhases(), QVariant(0.0),
                               QVariant(-1), EveryClass, &cache);
        const QUuid reportId = report.entityId();
        QList<Db::MappingEntityPtr> records;
        for (int phase : conductorPhases()) {
            for (const MappingEvent* event : all->mappingEventsOfPhase(phase)) {
                // The values are copied into the record because the events are reached through the
                // container, which is destroyed at the end of this block.
                auto record = Db::MappingEntityPtr::create();
                record->setReportId(reportId);
                record->setLoad(event->charge());
                record->setPhaseIndex(event->phaseIndex());
                record->setClassification(event->classification());
                record->setPolarity(event->polarity());
                record->setVoltage(event->voltage());
                record->setPosition(event->position());
                record->setMode(event->mode());
                records.append(record);
            }
        }
        Db::DatabaseManager* database = CoreContext::instance()->databaseManager();
        // Without a database or repository the records are dropped and the report goes on.
        if (Db::OverviewRepository* repository =
                database ? database->overviewRepository() : nullptr)
            repository->setMappingEntities(reportId, records);
    }

    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    const QList<ReportTemplate::Row> table = reportTemplate->mappingTable();
    // This exit has to stay behind the storing of the records: they are wanted even when no
    // mapping is printed.
    if (table.isEmpty() || dataSource.isType(AbstractReportDataSource::TypeVrb))
        return true;

    GlobalConfiguration* config = GlobalConfiguration::instance();
    const bool xml = dataSource.isType(AbstractReportDataSource::TypeXml);
    const bool csv = dataSource.isType(AbstractReportDataSource::TypeCsv);
    QList<ReportDataColumn> columns;
    if (xml) {
        // The order must match the five values appended per mapping further down; the Text column
        // is filled with an empty string there.
        columns = {{4, QStringLiteral("TaskUuid")},
                   {4, QStringLiteral("Caption")},
                   {4, QStringLiteral("Text")},
                   {4, QStringLiteral("ImportantCursors")},
                   {4, QStringLiteral("ComposedImageFile")}};
    } else if (csv) {
        // The order must match the ten values appended per event further down. The unit in the
        // charge title is changed to pC because the rows hold the charge multiplied by 1e12.
        columns = {
            {3, tr("Phase ID")},
            {4, tr("Phase Name")},
            {3, tr("Charge Amplitude [C]").replace(QStringLiteral("[C]"), QStringLiteral("[pC]"))},
            {3, tr("Classification ID")},
            {4, tr("Classification Name")},
            {4, tr("Polarity")},
            {3, tr("Test Voltage [V]")},
            {3, tr("Position") + QStringLiteral(" [") + config->lengthUnitText() +
                    QStringLiteral("]")},
            {3, tr("Operating Mode ID")},
            {4, tr("Operating Mode Name")}};
    }

    if (!task->data()) {
        qDebug() << Tag << Q_FUNC_INFO << "taskDataPtr is 0!";
        return false;
    }

    const double uo = cable->operationVoltage();
    // The printed mappings follow the template's class filter, unlike the stored records, so a
    // picture can show fewer events than the database holds.
    const int classMask = reportTemplate->mappingEventFilterClass();
    const bool histogram = reportTemplate->histogram();
    const bool cablePlan = reportTemplate->keyCablePlanForMapping();
    const bool importantPositions = reportTemplate->importantPositions();
    const QString taskUuid = task->entityId().toString();
    QList<QVariantList> rows;
    // The cable plan under every mapping, read once per print.
    QImage plan;
    // Kept apart from the image itself: a plan that could not be read stays null, and this flag
    // stops it from being looked for again with each mapping.
    bool planLoaded = false;
    // The texts of a class and of a mode, looked up once per print.
    QHash<int, QString> classNames;
    QHash<int, QString> modeNames;
    const QString plus = QStringLiteral("+");
    const QString minus = QStringLiteral("-");
    // Counts the selected entries across all rows and goes into the picture names. Two rows with
    // the same factors and phase would otherwise write to the same files.
    int index = 0;
    for (const ReportTemplate::Row& row : table) {
        // Cells 0 and 1 hold the voltage limits as multiples of the operating voltage. With 12000
        // V and the factors 1.0 and 1.7 the range is 12000 V to 20400 V. An upper factor of -1
        // means no upper limit and is passed on as a maximum of -1.
        const double lowerFactor = cell(row, 0);
        const double upperFactor = cell(row, 1);
        const QString lowerLabel =
            tr("%1 Uo", "%1 Factor of Nominal voltage").arg(QString::number(lowerFactor, 'f', 1));
        QString upperLabel = upperFactor > -1 ? tr("%1 Uo", "%1 Factor of Nominal voltage")
                                                    .arg(QString::number(upperFactor, 'f', 1))
                                              : tr("max", "maximum voltage");
        const double minVoltage = uo * lowerFactor;
        const double maxVoltage = upperFactor > -1 ? uo * upperFactor : -1.0;

        // Cell 2 selects the mapping of all phases together and cell 3 + phase that of a single
        // one. The row {0, 1.7, 1, 0, 1, 0} gives two mappings, all phases first and then phase 1.
        QList<int> selected;
        if (cell(row, 2) != 0.0)
            selected.append(AllPhases);
        for (int phase : GlobalConfiguration::phaseList(false, false))
            if (cell(row, phase + 3) != 0.0)
                selected.append(phase);

        for (int code : qAsConst(selected)) {
            const QString phaseText = config->phaseName(code);
            const QSet<int> phases = code == AllPhases ? conductorPhases() : QSet<int>{code};
            // The phase is written one higher than its code. The first entry with phase 0 and the
            // factors 0 and 1.7 gives "-0-L1-Range0To1.7-"; all phases appear as L1001.
            const QString range = QStringLiteral("-%1-L%2-Range%3To%4-")
                                      .arg(index)
                                      .arg(code + 1)
                                      .arg(QString::number(lowerFactor))
                                      .arg(QString::number(upperFactor));
            // Raised before the CSV skip, so an entry that is passed over still uses up its
            // number.
            ++index;
            // The CSV file lists events under their own phase only: an all-phases entry adds
            // nothing there, so its mapping is not worked out.
            if (csv && code == AllPhases)
                continue;

            double largestSet = 0.0;
            const std::unique_ptr<MappingEventContainer> mapping =
                computeMappingData(largestSet, *task, *cable, phases, QVariant(minVoltage),
                                   QVariant(maxVoltage), classMask, &cache);
            const QVector<MappingEvent*> events = mapping->mappingEventsOfPhase(code);
            QString upper = upperLabel;
            if (maxVoltage < 0) {
                // With no upper limit the caption names the highest voltage reached: that of the
                // mapped events or, when there are none, the largest set voltage of the channels
                // read.
                const double u = events.isEmpty() ? largestSet : mapping->maxTestVoltage();
                // Adds 0.25 to the ratio and rounds to one decimal. For 18000 V at an operating
                // voltage of 12000 V that is 1.5 + 0.25 = 1.75, which becomes 1.8 and is shown as
                // "1.8 Uo max". A zero voltage on either side gives 0.0 and avoids the division.
                const double factor =
                    (u == 0.0 || uo == 0.0) ? 0.0 : std::floor((u / uo + 0.25) * 10.0 + 0.5) / 10.0;
                upper = tr("%1 Uo").arg(QString::number(factor, 'f', 1)) + QLatin1Char(' ') +
                        tr("max", "maximum voltage");
            }
            const QString caption =
                tr("Mapping for %1 <= U <= %2 (%3)",
                   "PD Mapping showing all events on Phase %3 which occured while U is between %1 "
                   "and %2")
                    .arg(lowerLabel, upper, phaseText);

            if (xml) {
                const QString base = dataSource.filePath();
                const QString mappingPath = imageFilePath(
                    base, key() + range + QStringLiteral("Mapping"), QStringLiteral("png"));
                // Draws the mapping and returns the picture together with the texts of the
                // numbered positions, so the list printed below uses the same numbers as the marks
                // in the picture.
                const ImportantPositions marks =
                    renderMappingImage(mappingPath, *mapping, *cable, *task);
                if (cablePlan && !planLoaded) {
                    // The cable segments section drew it earlier in this print.
                    plan = ReportPicture::read(
                        dataSource.parameter(QStringLiteral("CablePlanImage")).toString());
                    planLoaded = true;
                }
                QImage histogramPicture;
                QString histogramPath;
                if (histogram) {
                    histogramPath = imageFilePath(base, key() + range + QStringLiteral("Histogram"),
                                                  QStringLiteral("png"));
                    histogramPicture = renderHistogramImage(histogramPath, *mapping, *cable);
                }
                const QString composedPath = imageFilePath(
                    base, key() + range + QStringLiteral("Composed"), QStringLiteral("png"));
                // The pictures just drawn are composed as they are, not read back from their
                // files.
                const QImage composed = composeMappingPicture(
                    marks.picture.isNull() ? ReportPicture::read(mappingPath) : marks.picture,
                    histogramPicture.isNull() ? ReportPicture::read(histogramPath)
                                              : histogramPicture,
                    plan, histogram, cablePlan);
                // The image and the path are captured by value, so the job does not depend on
                // variables of this loop. A failed save is logged; the row below is added with the
                // file name either way.
                ReportPicture::write(composedPath, [composed, composedPath] {
                    if (composed.save(composedPath))
                        return true;
                    qWarning() << Tag << "Could not write the mapping picture" << composedPath;
                    return false;
                });

                QString marksText;
                if (importantPositions) {
                    marksText = tr("Important Positions:");
                    // Sorted so that the phases are listed in ascending order, whatever order
                    // keys() returns them in.
                    QList<int> marked = marks.texts.keys();
                    std::sort(marked.begin(), marked.end());
                    if (marked.isEmpty()) {
                        marksText += QLatin1Char(' ') + tr("None");
                    } else {
                        for (int phase : qAsConst(marked)) {
                            // A mapping of one phase lists the positions of that phase alone; the
                            // mapping of all phases lists every marked phase.
                            if (code != AllPhases && phase != code)
                                continue;
                            marksText +=
                                QStringLiteral("\n %1:\t%2")
                                    .arg(config->phaseName(phase),
                                         marks.texts.value(phase).join(QStringLiteral(", ")));
                        }
                    }
                }
                // The row holds the bare file name of the composed picture, without its directory.
                rows.append(
                    {taskUuid, caption, QString(), marksText, QFileInfo(composedPath).fileName()});
            } else if (csv) {
                rows.reserve(rows.size() + events.size());
                for (const MappingEvent* event : events) {
                    const int classification = event->classification();
                    // Filled on first use, so the text of a class is made once however many events
                    // share it. The iterator stays valid up to the append below, because the
                    // insertion in between goes into the other hash.
                    auto name = classNames.constFind(classification);
                    if (name == classNames.cend())
                        name = classNames.insert(classification, className(classification));
                    const int mode = event->mode();
                    auto modeName = modeNames.constFind(mode);
                    if (modeName == modeNames.cend())
                        modeName = modeNames.insert(mode, operationModeText(mode, true));
                    // The charge is turned from C into whole pC: 1.5e-11 C is written as "15".
                    rows.append({code, phaseText, QString::number(event->charge() * 1e12, 'f', 0),
                                 classification, name.value(), event->polarity() ? plus : minus,
                                 QString::number(event->voltage(), 'f', 2),
                                 QString::number(event->position(), 'f', 2), mode,
                                 modeName.value()});
                }
            }
        }
    }
    // The table is added even when no row was produced, for example when no phase is selected in
    // the template.
    dataSource.addTable(columns, rows, key() + QStringLiteral("DS"));
    return true;
}

// Makes sure that the cache has an entry for each PD event channel of the measurement in the given
// phases. Channels already cached are left alone, which is why repeated passes over the same task
// are cheap. A channel whose events cannot be read gets an entry too, without viewMade.
void MappingGenerator::readChannelEvents(Measurement& measurement, const QSet<int>& phases,
                                         EventCache& cache) const
{
    const QSharedPointer<Data> data = measurement.data();
    if (!data)
        return;
    QList<const AbstractChannel*> channels =
        qAsConst(*data).findChannels(DeviceOrigin, PdEventSemantic, -1);
    if (channels.isEmpty()) {
        qWarning() << Tag << "PdEvent channel not found in report for mapping in measurement"
                   << uuidToText(measurement.entityId());
        return;
    }
    // Sorted by channel id, so that channels are read, and problems noted, in the same order on
    // each run.
    std::sort(channels.begin(), channels.end(),
              [](const AbstractChannel* a, const AbstractChannel* b) {
                  return a->key().id < b->key().id;
              });
    // Keys and phases are copied out first. The loop below reads and frees channel data and works
    // from these copies, not from the channel pointers.
    QList<QPair<ChannelKey, int>> wanted;
    for (const AbstractChannel* channel : qAsConst(channels)) {
        if (!channel) {
            qDebug() << Q_FUNC_INFO << "pdEventChannel is 0!";
            continue;
        }
        const int phase = channel->channelInfo().phaseId;
        if (phases.contains(phase))
            wanted.append(qMakePair(channel->key(), phase));
    }
    // A span over the whole range of double, so no event is cut off by its time.
    const double largest = std::numeric_limits<double>::max();
    const Timespan everything(-largest, largest);
    for (const auto& entry : qAsConst(wanted)) {
        const ChannelKey& channelKey = entry.first;
        if (cache.contains(channelKey))
            continue;
        ChannelEvents read;
        read.phase = entry.second;
        const QSharedPointer<Data> current = measurement.data();
        // The flag tells a parameter that is missing from one that is really 0; computeMappingData
        // leaves channels without it out of the largest set voltage.
        read.setVoltage =
            current ? ParameterHelper::testVoltage(*current, read.phase, &read.voltageFound) : 0.0;
        // Queued from the worker, the read, refresh and free jobs run at once inside the calls:
        // the view holds the channel's events when it is made.
        measurement.readChannel(channelKey, everything);
        // Must stand between the read and the free: the view takes its events from the channel
        // data that readChannel has just loaded. The data is freed before the next channel is
        // read, so the loop does not pile up loaded channels.
        QSharedPointer<AbstractChannelView> view = createChannelView(&measurement, channelKey);
        measurement.freeChannelData();
        const auto* eventView = qobject_cast<const PdEventChannelView*>(view.data());
        const QString measured = QLocale().toString(measurement.createdAt(), QLocale::ShortFormat);
        if (eventView) {
            read.viewMade = true;
            read.events = eventView->events();
            // Events stored without their test voltage have no place in the mapping.
            int unmapped = 0;
            // Events of the two modes that need no test voltage are not counted. The comparison is
            // negated so that a NaN voltage counts as missing as well. The loop merely counts for
            // the note; the events stay in the list.
            for (const PdEventData& event : qAsConst(read.events)) {
                if (event.operationMode() != DisturbanceLevelMode &&
                    event.operationMode() != SensitivityCheckMode && !(event.testVoltage() > 0.0))
                    ++unmapped;
            }
            if (unmapped > 0)
                noteUnreadData(tr("%1 of %2 PD events of the measurement of %3 have no test "
                                  "voltage and are not mapped.")
                                   .arg(unmapped)
                                   .arg(read.events.size())
                                   .arg(measured));
        } else {
            noteUnreadData(
                tr("The PD events of the measurement of %1 could not be read.").arg(measured));
        }
        // Stored after a failure too. Otherwise each later mapping would read the channel again
        // and repeat the note to the user.
        cache.insert(channelKey, read);
    }
}

// Collects the cached events of the phases into a new container, sets the filters and processes
// it. Without a cache from the caller a local one is used, and the channels are then read anew on
// each call. maxSetVoltage receives the largest absolute set voltage of the channels used,
// regardless of the voltage range asked for. The caller owns the container and must keep it alive
// while it uses the event pointers obtained from it.
std::unique_ptr<MappingEventContainer> MappingGenerator::computeMappingData(
    double& maxSetVoltage, Task& task, Cable& cable, const QSet<int>& phases,
    const QVariant& minVoltage, const QVariant& maxVoltage, int classMask, EventCache* cache) const
{
    auto container = std::make_unique<MappingEventContainer>();
    EventCache local;
    EventCache& events = cache ? *cache : local;
    double largestSet = 0.0;
    for (Measurement* measurement : task.measurementList({4, 5, 7, 11})) {
        if (!measurement || !measurement->data())
            continue;
        readChannelEvents(*measurement, phases, events);
        const QSharedPointer<Data> data = measurement->data();
        if (!data)
            continue;
        // Looked up after readChannelEvents has done its reading and freeing, so no channel
        // pointer from before that is used here.
        QList<const AbstractChannel*> channels =
            qAsConst(*data).findChannels(DeviceOrigin, PdEventSemantic, -1);
        std::sort(channels.begin(), channels.end(),
                  [](const AbstractChannel* a, const AbstractChannel* b) {
                      return a->key().id < b->key().id;
                  });
        for (const AbstractChannel* channel : qAsConst(channels)) {
            if (!channel || !phases.contains(channel->channelInfo().phaseId))
                continue;
            const auto found = events.constFind(channel->key());
            if (found == events.cend())
                continue;
            const ChannelEvents& read = found.value();
            // The user has already been told when the read failed; here the channel is just passed
            // over.
            if (!read.viewMade) {
                qDebug() << Q_FUNC_INFO << "Can't render PdEventChannel!";
                continue;
            }
            container->addEvents(read.events);
            // The events have been added in either case. A missing parameter merely keeps this
            // channel out of the largest set voltage.
            if (read.voltageFound) {
                largestSet = std::max(largestSet, std::fabs(read.setVoltage));
            } else {
                qWarning() << Tag << "TestVoltageSet parameter not found in measurement"
                           << uuidToText(measurement->entityId()) << "for phase" << read.phase
                           << "- setting minimum!";
            }
        }
    }
    maxSetVoltage = largestSet;

    const double largest = std::numeric_limits<double>::max();
    // After these steps 0 <= minimum <= maximum holds. A negative maximum becomes the largest
    // double, meaning no limit, and a maximum below the minimum is raised to it: 20400 V to 12000
    // V becomes 20400 V to 20400 V.
    double minimum = minVoltage.toDouble();
    double maximum = maxVoltage.toDouble();
    if (maximum < 0)
        maximum = largest;
    if (maximum < minimum)
        maximum = minimum;
    if (minimum < 0)
        minimum = 0.0;
    container->setCableRange(0.0, cable.phaseLength(AllPhases));
    container->setTestVoltageRange(minimum, maximum, GlobalConfiguration::voltageFilterTolerance(),
                                   cable.operationVoltage());
    container->setClassMask(classMask);
    // Comes last, after the events, the cable range, the voltage range and the class mask have
    // been handed over.
    container->process(MappingEventContainer::AllPhases, false, true);
    return container;
}

// Builds the mapping plot phase by phase: joints as dashed lines, important positions as labelled
// ones, then the events. Axes follow after the loop because the charge axis depends on whether any
// phase had events. The result carries the rendered picture and, per phase, the texts that belong
// to the numbered marks.
MappingGenerator::ImportantPositions MappingGenerator::renderMappingImage(
    const QString& filePath, const MappingEventContainer& container, Cable& cable, Task& task) const
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    ViewService* viewService = CoreContext::instance()->viewService();
    MappingPlotWidgetWrapper wrapper;
    wrapper.setVisibleEventClasses(true, true, true, true, false);

    addCableEnds(wrapper, cable);
    const QList<Segment*> joints =
        cable.findSegments([](const Segment* segment) { return segment && segment->isJoint(); });
    const bool fromB = task.isMeasuredAtStationB();
    const QString unit = config->lengthUnitText();

    ImportantPositions result;
    // Runs on across the phases, so a number such as #3 occurs once in the picture and points to
    // one entry in the printed list.
    int number = 1;
    bool anyEvents = false;
    for (int phase : container.phases()) {
        const QColor color = config->phaseColor(phase, GlobalConfiguration::CurrentStyle);
        QColor jointColor = config->phaseColorShade(phase, GlobalConfiguration::CurrentStyle);
        // Slightly transparent, 200 of 255.
        jointColor.setAlpha(200);

        QList<QPair<double, QString>> jointCursors;
        for (const Segment* joint : joints) {
            // A joint that belongs to all phases is drawn once for each phase shown, in the shade
            // of that phase.
            if (joint->phaseIndex() == phase || joint->phaseIndex() == AllPhases)
                jointCursors.append(qMakePair(displayLength(joint->distance(fromB)), QString()));
        }
        addCursors(wrapper, jointCursors, CursorLook{jointColor, true, false});

        QList<QPair<double, QString>> marks;
        for (double position : container.importantPositionsOfPhase(phase)) {
            // The mark and its text use the same converted length; the text is rounded to a whole
            // unit, so 120.4 with the unit m reads "#1 : 120m".
            const double shown = displayLength(position);
            marks.append(qMakePair(shown, QStringLiteral("#%1").arg(number)));
            result.texts[phase].append(QStringLiteral("#%1 : %2%3")
                                           .arg(number)
                                           .arg(QLocale().toString(shown, 'f', 0), unit));
            ++number;
        }
        addCursors(wrapper, marks, CursorLook{color, false, true});

        wrapper.addChannel(phase, config->phaseName(phase), color,
                           GlobalConfiguration::phaseSymbolStyle(phase));
        const QVector<MappingEvent*> events = container.mappingEventsOfPhase(phase);
        wrapper.addEvent(phase, events);
        if (!events.isEmpty())
            anyEvents = true;
    }
    const double largestCharge = container.maxAmplitudeShown();

    if (viewService) {
        viewService->applyPrintStyle(&wrapper, true);
        const QPair<double, double> extent = container.extent();
        viewService->setupLengthAxis(&wrapper, AxisPosition, displayLength(extent.first),
                                     displayLength(extent.second));
        // Leaves a tenth of headroom above the largest charge: 100 pC gives an axis up to 110 pC.
        // Without events the axis ends at 1 nC, so that it does not collapse to zero length.
        viewService->setupChargeAxis(&wrapper, AxisCharge, 0.0,
                                     anyEvents ? 1.1 * largestCharge : double(1e-9f));
    }
    // Besides writing the file this hands the image back, which spares writeMapping from reading
    // it again; a null image makes it fall back to the file.
    wrapper.renderWidgetDocument(filePath, QSizeF(plotImageSize()), imageDpi(), &result.picture);
    result.rendered = true;
    return result;
}

// Uses the same cable ends and the same kind of length axis as the mapping picture.
// composeMappingPicture relies on this: it matches the plot areas of both pictures by their edges
// alone and knows nothing of positions.
QImage MappingGenerator::renderHistogramImage(const QString& filePath,
                                              const MappingEventContainer& container,
                                              Cable& cable) const
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    ViewService* viewService = CoreContext::instance()->viewService();
    HistogramPlotWidgetWrapper wrapper;
    addCableEnds(wrapper, cable);

    bool anyPoints = false;
    for (int phase : container.phases()) {
        wrapper.addChannel(phase, config->phaseName(phase),
                           config->phaseColor(phase, GlobalConfiguration::CurrentStyle));
        const QVector<QPointF> points = container.histogramOfPhase(phase);
        wrapper.setChannelData(phase, points);
        if (!points.isEmpty())
            anyPoints = true;
    }
    if (viewService) {
        viewService->applyPrintStyle(&wrapper, true);
        const QPair<double, double> extent = container.extent();
        viewService->setupLengthAxis(&wrapper, AxisPosition, displayLength(extent.first),
                                     displayLength(extent.second));
        viewService->setupCountAxis(&wrapper, AxisCharge, 0, anyPoints ? 0 : 10);
    }
    const int width = config->printPlotWidth();
    QImage picture;
    // A quarter as high as it is wide: a width of 1000 gives a height of 250.
    wrapper.renderWidgetDocument(filePath, QSizeF(width, int(width * 0.25)), imageDpi(), &picture);
    return picture;
}

// Looks for the vertical frame line of the plot area, coming in from the left or the right margin,
// and returns its x. The pixel at the top left corner defines the background. When no line is
// found the result is the outer edge itself, 0 or width - 1; a null image gives 0.
int MappingGenerator::findPlotEdge(QImage image, bool fromRight)
{
    const int width = image.width();
    if (width <= 0)
        return 0;
    const int height = image.height();
    const QRgb background = image.pixel(0, 0);
    // Limits the search. In a picture of 1000 x 400 the band spans x 200 to 799 and y 200 to 279,
    // so the left search covers x 0 to 199 and the right one 999 down to 800.
    const QRect band(int(width * 0.2), int(height * 0.5), int(width * 0.6), int(height * 0.2));
    const int start = fromRight ? width - 1 : 0;
    const int step = fromRight ? -1 : 1;
    for (int x = start; fromRight ? x > band.right() : x < band.left(); x += step) {
        const QRgb colour = image.pixel(x, band.top());
        if (colour == background)
            continue;
        // A column counts as a line when each fifth pixel below the first has exactly the same
        // colour. This rules out axis labels and tick marks, which do not run through the whole
        // band.
        bool line = true;
        // Down to the first sampled row past the band's bottom.
        for (int y = band.top() + 5; line; y += 5) {
            if (y >= height || image.pixel(x, y) != colour)
                line = false;
            if (y > band.bottom())
                break;
        }
        if (line)
            return x;
    }
    return start;
}

// The variant that works from files, doing the composing in composeMappingPicture and saving at
// once. A picture that cannot be loaded is simply missing from the result; the return value tells
// whether the composed file was written.
bool MappingGenerator::composeMappingImage(const QString& mappingPath, const QString& histogramPath,
                                           const QString& cablePlanPath, bool histogram,
                                           bool cablePlan, const QString& composedPath)
{
    const QImage picture = composeMappingPicture(loadImage(mappingPath), loadImage(histogramPath),
                                                 loadImage(cablePlanPath), histogram, cablePlan);
    if (!picture.save(composedPath)) {
        qWarning() << Tag << "Could not write the mapping picture" << composedPath;
        return false;
    }
    return true;
}

// Stacks the histogram above the mapping and the plan below it, with equal lengths of cable lying
// above one another. The picture with the narrower left margin is shrunk until the distance from
// its left plot edge to its right border equals that of the other; both are then aligned on the
// right. Shrinking, not enlarging, keeps the wider margin's picture at full size.
QImage MappingGenerator::composeMappingPicture(QImage mapping, QImage histogramImage, QImage plan,
                                               bool histogram, bool cablePlan)
{
    const int wM = mapping.width();
    const int wH = histogramImage.width();
    const int mL = findPlotEdge(mapping, false);
    const int mR = findPlotEdge(mapping, true);
    // Without a histogram the edges of the mapping stand in, so the comparison below is false and
    // the mapping keeps its size.
    const int hL = histogram ? findPlotEdge(histogramImage, false) : mL;
    const int hR = histogram ? findPlotEdge(histogramImage, true) : mR;

    if (mL < hL && histogram) {
        // With both pictures 1000 wide, mL = 50 and hL = 100, the mapping is scaled to 1000 * 900
        // / 950 = 947. Its edge moves to about 47, and drawn from x = 53 it lands at 100, right
        // under that of the histogram. The check for equal values prevents a division by zero, as
        // with a null mapping.
        mapping = scaledToWidth(mapping, wM == mL ? 0 : wM * (wH - hL) / (wM - mL));
        if (cablePlan)
            plan = scaledToWidth(plan, hR - hL);
    } else {
        if (histogram)
            histogramImage =
                scaledToWidth(histogramImage, wH == hL ? 0 : wH * (wM - mL) / (wH - hL));
        // The plan has no margins to allow for and is fitted to the plot area itself, here that of
        // the unscaled mapping.
        if (cablePlan)
            plan = scaledToWidth(plan, mR - mL);
    }

    const int width = std::max(histogramImage.width(), mapping.width());
    // A null image adds 0. The 20 extra pixels are the gap of 10 between histogram and mapping and
    // 10 left over at the bottom.
    const int height = plan.height() + histogramImage.height() + mapping.height() + 20;
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is returned.
        QPainter painter(&picture);
        const int mappingTop = histogramImage.height() + 10;
        if (!mapping.isNull())
            painter.drawImage(width - mapping.width(), mappingTop, mapping);
        if (cablePlan && !plan.isNull()) {
            // The right edge is searched again because scaling may have moved it. The plan ends at
            // that edge and, with its fitted width, begins near the left one.
            const int right = width - mapping.width() + findPlotEdge(mapping, true);
            painter.drawImage(right - plan.width(), mappingTop + mapping.height(), plan);
        }
        if (histogram && !histogramImage.isNull())
            painter.drawImage(width - histogramImage.width(), 0, histogramImage);
    }
    return picture;
}
