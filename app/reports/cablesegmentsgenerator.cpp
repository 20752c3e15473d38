/*
 * Puts the cable route of a report's task into the report, as a table of terminations, sections
 * and joints per phase and as a picture of the cable plan. write finds the cable, settles once
 * which station the positions count from, and hands that choice to both parts so that table and
 * picture run the same way. The table depends on the template, while the picture step runs
 * whenever a cable was found and goes by the output type.
 */
#include "reports/cablesegmentsgenerator.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "reports/abstractreportdatasource.h"
#include "reports/cableplanwrapper.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QScopedPointer>

#include <algorithm>

namespace {

constexpr int AllPhases = 1000;

struct PhaseGroup
{
    QString key;
    // Text that two phases must share to be merged: "0", then per segment a dash and a joint's
    // distance or a section's insulation. A joint at 120 between two XLPE sections gives
    // 0-XLPE-120-XLPE.
    QString signature;
    QList<const Segment*> segments;
};

QString terminationText()
{
    return QCoreApplication::translate("CableSegmentsGenerator", "Termination",
                                       "Label of station termination in report");
}

QString stationText(const Station* station, bool sideB)
{
    if (station)
        return station->description();
    return sideB ? QCoreApplication::translate("CableParamsGenerator", "Station B")
                 : QCoreApplication::translate("CableParamsGenerator", "Station A");
}

} // namespace

CableSegmentsGenerator::CableSegmentsGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("CableJoints"), parent)
{}

bool CableSegmentsGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    const Task* task = report.task();
    if (!task)
        return false;
    // Always the report's own copy of its task's cable: an older report shows its own cable,
    // whatever task the program has open.
    Cable* cable = report.cable(task->cableId());
    // A report without a cable for the task is no failure: nothing is written and the result is
    // still true.
    if (!cable)
        return true;
    const Station* stationB = cable->stationB();
    // Counting starts at station B only when the task names that very station. The null test keeps
    // a task without a station from matching a station B whose id is null too; all other cases
    // count from A.
    const bool fromB =
        stationB && !task->stationId().isNull() && task->stationId() == stationB->id();
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    if (reportTemplate->jointPlan())
        writeJointPlan(dataSource, *cable, fromB);
    // The template's flag travels along as an argument since the picture is rendered for XML
    // either way; it only decides which parameters announce it.
    return writeCablePlan(dataSource, cable, fromB, reportTemplate->cablePlan());
}

bool CableSegmentsGenerator::writeCablePlan(AbstractReportDataSource& dataSource, Cable* cable,
                                            bool fromB, bool cablePlan) const
{
    // Only XML output gets a picture. Other types receive an empty parameter set and count as
    // done.
    if (!dataSource.isType(AbstractReportDataSource::TypeXml)) {
        dataSource.addParameter(QVariantMap(), false);
        return true;
    }
    const QString path = imageFilePath(dataSource.filePath(), QStringLiteral("CablePlanImage"),
                                       QStringLiteral("png"));
    if (!cable) {
        qWarning() << "[CableSegmentsPart]:"
                   << "Can't save cable plan image file to path:" << path;
        return false;
    }
    {
        // The block ends the wrapper, and with it the use of the cable, before the parameters are
        // handed on. Direction, cable and font size are set before renderImage because the picture
        // is drawn from them.
        CablePlanWrapper wrapper;
        wrapper.setIsReverted(fromB);
        wrapper.setCable(cable);
        wrapper.setFontSize(20);
        wrapper.renderImage(path, GlobalConfiguration::instance()->printCablePlanWidth(),
                            imageDpi());
    }
    QVariantMap parameters;
    if (cablePlan) {
        parameters.insert(QStringLiteral("CablePlanGroupHeader"),
                          tr("Cable Plan", "Header of cable plan image in report"));
        parameters.insert(QStringLiteral("CablePlanImageFile"), path);
    }
    parameters.insert(QStringLiteral("CablePlanImage"), path);
    dataSource.addParameter(parameters, false);
    return true;
}

// Sorts the segments along the route, collects them per phase name, merges equally built phases
// for XML, and then writes one block of rows per group.
void CableSegmentsGenerator::writeJointPlan(AbstractReportDataSource& dataSource,
                                            const Cable& cable, bool fromB) const
{
    const bool xml = dataSource.isType(AbstractReportDataSource::TypeXml);
    const bool csv = dataSource.isType(AbstractReportDataSource::TypeCsv);
    QList<ReportDataColumn> columns;
    if (xml) {
        for (const char* name : {"Phase", "Start", "Index", "Typ", "Insulation", "Description"})
            columns.append({4, QString::fromLatin1(name)});
    } else if (csv) {
        columns = {{4, tr("Phase")},
                   {4, tr("Start", "Colounm Header of cable segments table in report")},
                   {4, QStringLiteral("#")},
                   {4, tr("Typ", "Colounm Header of cable segments table in report")},
                   {4, tr("Insulation", "Colounm Header of cable segments table in report")},
                   {4, terminationText()}};
    }

    QList<Segment*> segments = cable.segments(AllPhases);
    // The list is a local copy, so sorting leaves the cable alone. Within a phase the order
    // follows the direction: positions 0, 120 and 300 become 300, 120, 0 from station B, which
    // puts the rows in measuring order.
    std::sort(segments.begin(), segments.end(), [fromB](const Segment* a, const Segment* b) {
        if (a->phaseIndex() != b->phaseIndex())
            return a->phaseIndex() < b->phaseIndex();
        return fromB ? a->position() > b->position() : a->position() < b->position();
    });

    GlobalConfiguration* config = GlobalConfiguration::instance();
    QMap<QString, PhaseGroup> groups;
    for (const Segment* segment : qAsConst(segments)) {
        const QString name = config->phaseName(segment->phaseIndex());
        PhaseGroup& group = groups[name];
        if (group.key.isEmpty()) {
            group.key = name;
            group.signature = QStringLiteral("0");
        }
        const SegmentDescription* description = segment->segmentDescription();
        if (segment->isJoint())
            group.signature += QStringLiteral("-%1").arg(QString::number(segment->distance(fromB)));
        else
            group.signature += QStringLiteral("-%1").arg(
                description ? description->segmentIsolationName() : QString());
        group.segments.append(segment);
    }

    // Only XML merges phases; CSV keeps a block for each phase name.
    if (xml) {
        const QString all = config->phaseName(AllPhases);
        if (groups.contains(all)) {
            const PhaseGroup kept = groups.value(all);
            groups.clear();
            groups.insert(all, kept);
        } else {
            const QString n0 = config->phaseName(0);
            const QString n1 = config->phaseName(1);
            const QString n2 = config->phaseName(2);
            // A phase without segments yields a default group whose empty signature never equals a
            // real one, since those start with "0". Two missing phases do equal each other and
            // merge into a group without segments, which the row loop skips.
            const PhaseGroup g0 = groups.value(n0);
            const PhaseGroup g1 = groups.value(n1);
            const PhaseGroup g2 = groups.value(n2);
            // keep refers to one of the copies above, not to a map entry, so it survives the
            // removals.
            const auto merge = [&](const PhaseGroup& keep, const QString& a, const QString& b,
                                   const QString& key) {
                groups.remove(a);
                groups.remove(b);
                PhaseGroup merged = keep;
                merged.key = key;
                groups.insert(key, merged);
            };
            // All three are compared first, since the pair tests below would hold as well and
            // leave one phase apart. If only phases 0 and 2 agree, phase 1 keeps its own block.
            if (g0.signature == g1.signature && g1.signature == g2.signature) {
                groups.remove(n2);
                merge(g0, n0, n1, all);
            } else if (g0.signature == g1.signature) {
                merge(g0, n0, n1, n0 + QLatin1Char(',') + n1);
            } else if (g1.signature == g2.signature) {
                merge(g1, n1, n2, n1 + QLatin1Char(',') + n2);
            } else if (g0.signature == g2.signature) {
                merge(g0, n0, n2, n0 + QLatin1Char(',') + n2);
            }
        }
    }

    const Station* start = fromB ? cable.stationB() : cable.stationA();
    const Station* end = fromB ? cable.stationA() : cable.stationB();
    // Six significant digits: 1234.5678 is shown as 1234.57. The length is that of the whole
    // cable, so every block ends at the same position.
    const QString endPosition = QStringLiteral("%1").arg(
        config->metersToDisplayLength(cable.phaseLength(AllPhases)), 0, 'g', 6);
    const QString unit = config->lengthUnitText();
    QList<QVariantList> rows;
    // The map runs in the order of the key texts: with names L1, L2 and L3, a merged "L1,L3" comes
    // before "L2".
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const PhaseGroup& group = it.value();
        if (group.segments.isEmpty())
            continue;
        const QString g = it.key();
        if (xml) {
            // In XML a negative Start text marks a row that has no position: -2 carries the
            // group's name, -3 is otherwise blank and -1 below is a section.
            rows.append({g, QStringLiteral("-2"), QString(), g, QString(), QString()});
            rows.append({g, QStringLiteral("-3"), QString(), QString(), QString(), QString()});
        }
        rows.append(
            {g, QStringLiteral("0"), QString(), terminationText(), stationText(start, fromB)});
        // Sections are numbered from 1 anew in each group; joints get no number.
        uint section = 0;
        for (const Segment* segment : group.segments) {
            const SegmentDescription* description = segment->segmentDescription();
            const QString insulation =
                description ? description->segmentIsolationName() : QString();
            const QString typeName = description ? description->name() : QString();
            if (segment->isJoint()) {
                rows.append({g, segment->positionText(fromB), QString(), tr("Joint"), insulation,
                             typeName});
            } else {
                rows.append({g, xml ? QStringLiteral("-1") : QString(), ++section,
                             QStringLiteral("%1 %2 %3")
                                 .arg(tr("Cable Section"), segment->lengthText(1, 1.0), unit),
                             insulation, typeName});
            }
        }
        rows.append({g, endPosition, QString(), terminationText(), stationText(end, !fromB)});
    }

    QVariantMap parameters;
    if (xml) {
        const QString heading = tr("Start", "Colounm Header of cable segments table in report");
        parameters = {
            {QStringLiteral("CableJointsGroupHeader"),
             tr("Segments", "Header of cable segments table in report")},
            {QStringLiteral("CableJointsStart"), heading},
            {QStringLiteral("CableJointsTyp"),
             tr("Typ", "Colounm Header of cable segments table in report")},
            {QStringLiteral("CableJointsInsulation"),
             tr("Insulation", "Colounm Header of cable segments table in report")},
            {QStringLiteral("CableJointsDescription"),
             tr("Description", "Colounm Header of cable segments table in report")},
        };
    } else if (csv) {
        parameters.insert(key() + QStringLiteral("Title"),
                          tr("Cable Plan", "Header of cable plan image in report"));
    }
    // Reached for every output type: one that is neither XML nor CSV gets an empty parameter set
    // and a table without columns.
    dataSource.addParameter(parameters, false);
    dataSource.addTable(columns, rows, key() + QStringLiteral("DS"));
}
