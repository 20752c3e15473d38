/*
 * Fills the rating section of a report from one task and its cable. write() returns early with
 * true when the section is switched off and with false when the task, template or cable is
 * missing; otherwise it collects parameters, column heads and rows and hands them to the data
 * source at the end. The data source type decides the content: XML gets a single row with the
 * rendered plan picture and two explanation texts, CSV gets one row per termination and segment of
 * each phase that has segments, and other types get an empty table. The static helpers turn stored
 * fractions and dates into text.
 */
#include "reports/evaluationgenerator.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "cables/viewmodels/cablelistviewmodel.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "reports/abstractreportdatasource.h"
#include "reports/advicewrapper.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QScopedPointer>

#include <algorithm>
#include <cmath>

EvaluationGenerator::EvaluationGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("Evaluation"), parent)
{}

// Multiplies by five and rounds to the nearest whole number: 0.4 gives floor(2.5) = 2, 0.3 gives
// floor(2.0) = 2 and 0.28 gives floor(1.9) = 1. The result is not clamped, so 1.0 gives 5.
int EvaluationGenerator::ratingNumber(double value)
{
    return int(std::floor(value * 5.0 + 0.5));
}

QString EvaluationGenerator::ratingText(double value)
{
    // Texts exist for the numbers 1 to 4 only. Other results, such as the 0 of 0.0 or the 5 of
    // 1.0, end in the default case; the CSV rows carry the number itself next to the text.
    switch (ratingNumber(value)) {
    case 1:
        return tr("Inconspicuous");
    case 2:
        return tr("Conspicuous");
    case 3:
        return tr("Needs repair");
    case 4:
        return tr("Defective");
    default:
        return tr("Not rated");
    }
}

// Uses plain literals rather than tr(), so the text stays English whatever translation is loaded.
// The paragraphs are joined with a blank line; a new one is another list entry here and in
// explanationTextGerman().
QString EvaluationGenerator::explanationTextEnglish()
{
    return QStringList{
        QStringLiteral(
            "The automatic interpretation of PD data is purely an indicative tool to support the "
            "asset-manager with its decision making. How accurate it is depends on how accurate "
            "the cable data are, above all the joint positions and the insulation types. The "
            "default threshold levels rest on two decades of experience in analysing PD "
            "measurements; over the years they should be adjusted to the conditions of the local "
            "network."),
        QStringLiteral(
            "Furthermore, it should be noted that the interpretation is based on PD level and "
            "PDIV only (differing new from aged cables). The importance and the history of the "
            "cable circuit are not taken into account, nor are effects such as a bad connection "
            "to the test object."),
        QStringLiteral("Brantel cannot be held liable for any of the automatic interpretations "
                       "performed.")}
        .join(QStringLiteral("\n\n"));
}

// Has to match explanationTextEnglish() paragraph by paragraph, since write() puts both into the
// same XML report.
QString EvaluationGenerator::explanationTextGerman()
{
    return QStringList{
        QStringLiteral(
            "Die automatische Interpretation der TE-Messdaten ist lediglich ein Hilfsmittel, um "
            "das Asset-Management bei Ihren Entscheidungsfindung zu unterstützen. Ihre Genauigkeit "
            "hängt von der Genauigkeit der Kabeldaten ab, vor allem von den Muffenpositionen und "
            "den Isolationsarten. Die voreingestellten Grenzwerte beruhen auf zwei Jahrzehnten "
            "Erfahrung in der Auswertung von TE-Messungen; sie sollten im Lauf der Jahre an die "
            "Verhältnisse des örtlichen Netzes angepasst werden."),
        QStringLiteral(
            "Darüber hinaus sollte beachtet werden, dass die Interpretation nur auf TE-Pegel und "
            "TE Einsatzspannung basiert (Mit einer Differenzierung zwischen neue und alte Kabel). "
            "Die Bedeutung und die Vorgeschichte des Kabelkreises fließen nicht ein, ebenso wenig "
            "Einflüsse wie ein schlechter Anschluss an das Prüfobjekt."),
        QStringLiteral("Brantel kann für keine der durchgeführten automatischen Interpretationen "
                       "haftbar gemacht werden.")}
        .join(QStringLiteral("\n\n"));
}

QString EvaluationGenerator::cableAgeText(const QDate& installationDate, const QDate& today)
{
    if (installationDate.isValid()) {
        // Days divided by 36.5 are tenths of a 365-day year, so rounding before the division by
        // ten leaves one decimal: 1000 days give 27.4, then 27, then 2.7. The 'g' format drops a
        // trailing zero, so 11.0 reads "11".
        const double age = qRound(installationDate.daysTo(today) / 36.5) / 10.0;
        // The limit applies to the rounded age. A date 164 days ahead rounds to -0.4 and is still
        // printed, while 165 days ahead rounds to -0.5 and reads as unknown.
        if (age > -0.5)
            return QString::number(age, 'g', 6);
    }
    return tr("Unknown");
}

bool EvaluationGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    const Task* task = report.task();
    if (!task) {
        qWarning() << "[EvaluationGenerator]:"
                   << "no task found";
        return false;
    }
    // The scoped pointer deletes the template on every return path, so nothing that points into it
    // may be kept beyond this method.
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    if (!reportTemplate) {
        qWarning() << "[EvaluationGenerator]:"
                   << "no template found";
        return false;
    }
    const int mode = int(task->autoEvaluation());
    // A section that is switched off counts as written: nothing reaches the data source and the
    // result is true. The test comes before the cable lookup, so a missing cable is an error only
    // when the rating is wanted.
    if (!reportTemplate->rating() || mode == -1)
        return true;
    Cable* cable = report.cable(task->cableId());
    if (!cable) {
        qWarning() << "[EvaluationGenerator]:"
                   << "no cable found";
        return false;
    }
    const QString age = cableAgeText(cable->installationDate(), QDate::currentDate());
    const QString picture =
        imageFilePath(dataSource.filePath(), QStringLiteral("Evaluation"), QStringLiteral("png"));
    const bool xml = dataSource.isType(AbstractReportDataSource::TypeXml);
    const bool csv = dataSource.isType(AbstractReportDataSource::TypeCsv);

    // Rows are filled by position, so a column added, removed or moved here needs the same change
    // in the matching rows.append() calls below.
    QList<ReportDataColumn> columns;
    if (xml)
        columns = {{4, QStringLiteral("ReportUuid")},
                   {4, QStringLiteral("PlotImageFile")},
                   {4, QStringLiteral("EvaluationCommentTitle")},
                   {4, QStringLiteral("EvaluationComment")},
                   {0, QStringLiteral("AutoEvaluation")},
                   {4, QStringLiteral("SelectionModel")},
                   {4, QStringLiteral("CableImportanceTitle")},
                   {4, QStringLiteral("CableImportance")}};
    else if (csv)
        columns = {{4, tr("Phase")},
                   {4, tr("Start")},
                   {4, QStringLiteral("#")},
                   {4, tr("Value")},
                   {4, tr("Rating")},
                   {4, tr("Typ", "Colounm Header of cable segments table in report")}};

    const QString modeText = mode == 1 ? tr("Automatic") : mode == 0 ? tr("Manual") : tr("Unknown");
    QVariantMap parameters{
        {key() + QStringLiteral("Title"), tr("Rating", "Header of Evaluation Section in report")},
        {QStringLiteral("AutoEvaluationTitle"), tr("Rating mode: ")},
        {QStringLiteral("AutoEvaluationLabel"), modeText},
        {QStringLiteral("AutoEvaluation"), mode},
    };
    QList<QVariantList> rows;
    if (xml) {
        parameters.insert(QStringLiteral("EvaluationExplanationTitleGerman"),
                          QStringLiteral("Automatische Interpretation der TE-Messdaten"));
        parameters.insert(QStringLiteral("EvaluationExplanationTextGerman"),
                          explanationTextGerman());
        parameters.insert(QStringLiteral("EvaluationExplanationTitleEnglish"),
                          QStringLiteral("Automatic interpretation of PD data"));
        parameters.insert(QStringLiteral("EvaluationExplanationTextEnglish"),
                          explanationTextEnglish());
        // Stays empty unless the mode is 1 and the model number lies between 0 and 2. The empty
        // text still goes into the row, so the values after it keep their columns.
        QString selection;
        if (mode == 1) {
            switch (int(task->evaluationModel())) {
            case 0:
                selection = tr("Maximum");
                break;
            case 1:
                selection = tr("Median");
                break;
            case 2:
                selection = tr("Average");
                break;
            default:
                break;
            }
        }
        {
            // The inner block destroys the wrapper as soon as the picture is rendered. Only the
            // XML branch renders it, before adding the row that carries its path.
            AdviceWrapper advice(task, cable);
            advice.renderImage(picture, GlobalConfiguration::instance()->printCablePlanWidth(),
                               imageDpi());
        }
        rows.append({report.uuid().toString(), picture, tr("Comments:"), task->evaluationComment(),
                     mode, selection, tr("Importance of cable: "),
                     CableListViewModel::importanceText(cable->importance())});
    } else if (csv) {
        parameters.insert(QStringLiteral("EvaluationCommentLabel"), tr("Rating Comment"));
        parameters.insert(QStringLiteral("EvaluationComment"), task->evaluationComment());
        parameters.insert(QStringLiteral("CableAgeLabel"), tr("Cable age in years"));
        parameters.insert(QStringLiteral("CableAge"), age);
        parameters.insert(QStringLiteral("CableImportanceLabel"), tr("Cable importance"));
        // The CSV gets the importance value as the cable returns it, while the XML row holds the
        // text made from it.
        parameters.insert(QStringLiteral("CableImportance"), cable->importance());

        const Station* stationB = cable->stationB();
        // When the task's station is the cable's station B, the cable is listed from that end:
        // segments by descending position, termination B first. The null test keeps two unset ids
        // from counting as a match.
        const bool fromB =
            stationB && !task->stationId().isNull() && task->stationId() == stationB->id();
        // A cable without a termination object yields a null id, which still goes into the
        // evaluation lookup, so the termination rows are written in that case too.
        const QUuid terminationA = cable->terminationA() ? cable->terminationA()->id() : QUuid();
        const QUuid terminationB = cable->terminationB() ? cable->terminationB()->id() : QUuid();
        const QString termination = tr("Termination", "Label of station termination in report");
        GlobalConfiguration* config = GlobalConfiguration::instance();
        QList<int> phases = cable->phaseIndices().values();
        std::sort(phases.begin(), phases.end());
        for (int phase : qAsConst(phases)) {
            QList<Segment*> segments = cable->segments(phase);
            // A phase without segments gets no rows, not even for its terminations. The test also
            // protects segments.first() below, which needs a list that is not empty.
            if (segments.isEmpty())
                continue;
            std::sort(
                segments.begin(), segments.end(), [fromB](const Segment* a, const Segment* b) {
                    return fromB ? a->position() > b->position() : a->position() < b->position();
                });
            // Each side is looked up with its own termination id. Listing from station B swaps the
            // two results, so startValue belongs to the row numbered 0 in both directions.
            const double startValue = fromB ? task->terminationBEvaluation(phase, terminationB)
                                            : task->terminationAEvaluation(phase, terminationA);
            const double endValue = fromB ? task->terminationAEvaluation(phase, terminationA)
                                          : task->terminationBEvaluation(phase, terminationB);
            const QString name = config->phaseName(phase);
            // Rows of a phase are numbered from the starting end: 0 for the first termination, 1
            // to n for the segments and n + 1 for the last termination. Three segments therefore
            // give the numbers 0 to 4. The first termination shares the position text of the first
            // segment.
            rows.append({name, segments.first()->positionText(fromB), 0, ratingNumber(startValue),
                         ratingText(startValue), termination});
            for (int i = 0; i < segments.size(); ++i) {
                const Segment* segment = segments.at(i);
                const double value = task->segmentEvaluation(phase, segment->id());
                // Both words are looked up in the CableSegmentsGenerator translation context; with
                // a changed source text or context the lookup would no longer find those
                // translations.
                const QString kind =
                    segment->isCableSegment()
                        ? QCoreApplication::translate("CableSegmentsGenerator", "Cable Section")
                        : QCoreApplication::translate("CableSegmentsGenerator", "Joint");
                rows.append({name, segment->positionText(fromB), i + 1, ratingNumber(value),
                             ratingText(value), kind});
            }
            // The closing termination has no segment to take a position from, so the phase length
            // stands in the start column.
            rows.append({name, cable->phaseLength(phase), segments.size() + 1,
                         ratingNumber(endValue), ratingText(endValue), termination});
        }
    }
    dataSource.addParameter(parameters, false);
    dataSource.addTable(columns, rows, key() + QStringLiteral("DS"));
    return true;
}
