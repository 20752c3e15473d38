// The shipped report layout: its page set-up, data sources, sections and every binding.

#include "../core/coretestsupport.h"

#include "core/globalconfiguration.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Reads the configured report template in one pass with a streaming XML reader and compares the
// result with fixed expectations. read() fills a Layout while collect() pulls the $P, $D and $V
// bindings out of attribute values and text; inside a section they go to that section, outside it
// to the header or footer sets. Each test calls read() anew, so the tests share no parsed state
// and can run in any order. A file that cannot be opened yields an empty Layout, which then fails
// the comparisons.
struct Section
{
    QString name;
    QString source;
    // Holds the trimmed title text, with a slash and the repeat attribute appended when there is
    // one, as in "$P{IecTableHeader}/page".
    QString title;
    // The break attribute as written. It is compared as plain text, so "section title" and "title
    // section" would differ.
    QString breaks;
    QSet<QString> parameters;
    QSet<QString> columns;
    bool crossTable = false;
};

// The outcome of one parse. Sections keep document order, which is what the print order test
// relies on.
struct Layout
{
    QHash<QString, QString> page;
    QHash<QString, QHash<QString, QString>> sources;
    // Kept beside the hash because QHash has no defined order. A repeated id would overwrite its
    // entry in sources but appear twice here, so the list comparison would notice it.
    QStringList sourceOrder;
    QVector<Section> sections;
    QSet<QString> headerParameters;
    // Also receives parameters met outside a section before a page header has begun, since the
    // footer is the fallback target in read().
    QSet<QString> footerParameters;
    QSet<QString> variables;
    bool fromPageTwo = false;
};

// Adds to the sets and never clears them, so repeated calls accumulate and a name used several
// times counts once. The pointers must not be null for the kinds of binding the text contains.
void collect(const QString& text, QSet<QString>* parameters, QSet<QString>* columns,
             QSet<QString>* variables)
{
    // Group 1 is the kind and group 2 the name up to the first closing brace. "$P{CableLength}
    // $P{CableLengthUnit}" gives two matches of kind P. Other letters never match, so the final
    // else below can only mean V.
    static const QRegularExpression binding(QStringLiteral("\\$([PDV])\\{([^}]*)\\}"));
    QRegularExpressionMatchIterator it = binding.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == QLatin1String("P"))
            parameters->insert(match.captured(2));
        else if (match.captured(1) == QLatin1String("D"))
            columns->insert(match.captured(2));
        else
            variables->insert(match.captured(2));
    }
}

Layout read()
{
    Layout layout;
    // The layout the configuration names by default, as the program bundles it.
    QFile file(GlobalConfiguration::instance()->reportTemplateFile());
    // The empty layout makes the tests fail on their first comparison instead of stopping here
    // with a message.
    if (!file.open(QIODevice::ReadOnly))
        return layout;
    QXmlStreamReader xml(&file);
    // Names the last page-header or page-footer that was opened. It is not reset when that element
    // ends.
    QString part;
    // Points into layout.sections, and appending may move the vector's elements. It stays valid
    // because it is set again right after each append and cleared at the end of the section.
    Section* section = nullptr;
    // Takes column bindings found outside a section; they are dropped and do not appear in the
    // result.
    QSet<QString> ignored;
    // atEnd() also turns true on a parse error, so malformed XML ends the loop and returns what
    // was gathered up to that point.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("section"))
            section = nullptr;
        // Comments, end tags and other tokens carry nothing to gather.
        if (!xml.isStartElement() && !xml.isCharacters())
            continue;
        // The target is chosen anew for each token: an open section wins, then the header if it
        // was the last part opened, otherwise the footer.
        QSet<QString>* parameters = section ? &section->parameters
                                    : part == QLatin1String("page-header")
                                        ? &layout.headerParameters
                                        : &layout.footerParameters;
        QSet<QString>* columns = section ? &section->columns : &ignored;
        if (xml.isCharacters()) {
            collect(xml.text().toString(), parameters, columns, &layout.variables);
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        // Attributes are scanned before the element name is looked at. The attributes of a
        // section's own opening tag are thus collected while the section pointer is still null.
        for (const QXmlStreamAttribute& attribute : attributes)
            collect(attribute.value().toString(), parameters, columns, &layout.variables);
        const QString name = xml.name().toString();
        if (name == QLatin1String("page")) {
            for (const QXmlStreamAttribute& attribute : attributes)
                layout.page.insert(attribute.name().toString(), attribute.value().toString());
        } else if (name == QLatin1String("datasource")) {
            QHash<QString, QString> source;
            for (const QXmlStreamAttribute& attribute : attributes)
                source.insert(attribute.name().toString(), attribute.value().toString());
            layout.sources.insert(source.value(QStringLiteral("id")), source);
            layout.sourceOrder.append(source.value(QStringLiteral("id")));
        } else if (name == QLatin1String("page-header") || name == QLatin1String("page-footer")) {
            part = name;
        } else if (name == QLatin1String("band") && part == QLatin1String("page-header")) {
            // Or-ing keeps the flag set once one header band starts at page 2, whatever bands
            // follow it.
            layout.fromPageTwo =
                layout.fromPageTwo ||
                attributes.value(QStringLiteral("from-page")) == QLatin1String("2");
        } else if (name == QLatin1String("section")) {
            layout.sections.append(Section());
            // Must follow the append directly, since a pointer taken earlier could refer to
            // storage the vector has given up.
            section = &layout.sections.last();
            section->name = attributes.value(QStringLiteral("name")).toString();
            section->source = attributes.value(QStringLiteral("datasource")).toString();
            section->breaks = attributes.value(QStringLiteral("break")).toString();
        } else if (name == QLatin1String("title") && section) {
            const QString repeat = attributes.value(QStringLiteral("repeat")).toString();
            // readElementText() consumes everything up to the title's end tag, so this text never
            // reaches the branch for characters above.
            section->title = xml.readElementText().trimmed() +
                             (repeat.isEmpty() ? QString() : QLatin1Char('/') + repeat);
            // Replaces the scan the title text missed; without it a parameter such as
            // EvaluationTitle, when used only in the title, would be absent from the section.
            collect(section->title, &section->parameters, &section->columns, &layout.variables);
        } else if (name == QLatin1String("crosstable") && section) {
            // All four attributes must match as text, so "55.0" would not pass for "55". With
            // several cross tables in a section the last one decides.
            section->crossTable =
                attributes.value(QStringLiteral("column-titles")) == QLatin1String("Phase") &&
                attributes.value(QStringLiteral("header-width")) == QLatin1String("55") &&
                attributes.value(QStringLiteral("column-width")) == QLatin1String("30") &&
                attributes.value(QStringLiteral("row-height")) == QLatin1String("7");
        }
    }
    return layout;
}

// Splits at commas, trims each name and skips empty pieces. Duplicates collapse, and an empty text
// gives an empty set.
QSet<QString> setOf(const char* names)
{
    QSet<QString> result;
    const QStringList list = QString::fromLatin1(names).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : list)
        result.insert(name.trimmed());
    return result;
}

} // namespace

class TestReportLayout : public QObject
{
    Q_OBJECT

private slots:
    void pageSetUpAndDataSources();
    void sectionsInPrintOrder();
    void everyBindingIsOneTheReportFills();
};

// The values are compared as strings exactly as written in the file, so a change of notation fails
// as well as a change of value.
void TestReportLayout::pageSetUpAndDataSources()
{
    const Layout layout = read();
    QCOMPARE(layout.page.value(QStringLiteral("size")), QStringLiteral("A4"));
    QCOMPARE(layout.page.value(QStringLiteral("orientation")), QStringLiteral("portrait"));
    QCOMPARE(layout.page.value(QStringLiteral("margin-top")), QStringLiteral("15"));
    QCOMPARE(layout.page.value(QStringLiteral("margin-bottom")), QStringLiteral("15"));
    QCOMPARE(layout.page.value(QStringLiteral("margin-left")), QStringLiteral("20"));
    QCOMPARE(layout.page.value(QStringLiteral("margin-right")), QStringLiteral("20"));
    QCOMPARE(layout.page.value(QStringLiteral("font")), QStringLiteral("Arial"));
    QCOMPARE(layout.page.value(QStringLiteral("font-size")), QStringLiteral("10"));
    // The width agrees with the paper and margins checked above: A4 is 210 mm wide, and 210 - 20 -
    // 20 = 170.
    QCOMPARE(layout.page.value(QStringLiteral("width")), QStringLiteral("170"));
    // A list comparison, so order and repetition count. The pieces end in a space because adjacent
    // literals are joined without one, and a doubled space would add an empty id.
    QCOMPARE(layout.sourceOrder,
             QString::fromLatin1("MappingDS CableSegmentsDS IecTableDS CableCalibrationDS "
                                 "ChargeVoltageDS CableJointsDS DS0 PrPdDS CustomTextDS TdrDS "
                                 "LeakCurrentDS ExtinctionVoltageDS EvaluationDS VwdDS "
                                 "MeasurementIndexDS ImportantCursorsDS NoiseDS InceptionVoltageDS")
                 .split(QLatin1Char(' ')));
    // DS0 is the one static source; it has no file to check, so the loop moves on before the XML
    // expectations.
    for (const QString& id : layout.sourceOrder) {
        const auto& source = layout.sources.value(id);
        if (id == QLatin1String("DS0")) {
            QCOMPARE(source.value(QStringLiteral("type")), QStringLiteral("static"));
            continue;
        }
        QCOMPARE(source.value(QStringLiteral("type")), QStringLiteral("xml"));
        QCOMPARE(source.value(QStringLiteral("file")), QStringLiteral("NCReportData.xml"));
    }
    QVERIFY(layout.fromPageTwo);
    // Set equality works both ways: a parameter missing from the header fails, and so does an
    // extra one.
    QCOMPARE(layout.headerParameters,
             setOf("CommonStreetAddress,CommonLogoFile,CableLocation,"
                   "CableStationALocationForPageHeader,CableStationBLocationForPageHeader,"
                   "CableLengthLabel,CableLength,CableLengthUnit,CableOperationVoltageRmsLabel,"
                   "CableOperationVoltageRms"));
    QCOMPARE(layout.footerParameters, setOf("CommonTester,SwVersion,CurrentDate"));
}

void TestReportLayout::sectionsInPrintOrder()
{
    // An empty string stands for an absent title or attribute, because a null QString compares
    // equal to an empty one.
    struct Expected
    {
        const char* name;
        const char* source;
        const char* title;
        const char* breaks;
    };
    // The position in this list is part of the expectation. Inserting a row also shifts the index
    // used for the cross table check at the end.
    const QVector<Expected> expected{
        {"CableTopPart", "DS0", "", ""},
        {"CableBottomPart", "DS0", "", ""},
        {"CableSegments", "DS0", "$P{CablePlanGroupHeader}", "title"},
        {"CableJoints", "CableJointsDS", "$P{CableJointsGroupHeader}", "title"},
        {"Evaluation", "EvaluationDS", "$P{EvaluationTitle}", "section title"},
        {"TaskComment", "DS0", "$P{TaskCommentHeader}", "title"},
        {"CableSummary", "DS0", "$P{CableRecommendationLabel}", "title"},
        {"CustomText", "CustomTextDS", "", "section"},
        {"IecTable", "IecTableDS", "$P{IecTableHeader}/page", "section title"},
        {"CableCalibration", "CableCalibrationDS", "$P{CalibrationHeader}", "section title"},
        {"Measurement", "MeasurementIndexDS", "", "section"},
        {"Summary", "MappingDS", "$P{MappingHeader}", "section title"},
        {"Tdr", "TdrDS", "$P{TdrHeader}", "title"},
        {"PrPd", "PrPdDS", "$P{PrPdHeader}", "section title"},
        {"Vwd", "VwdDS", "$P{VwdHeader}", "title"},
        {"LeakCurrent", "LeakCurrentDS", "$P{LeakCurrentHeader}", "title"},
        {"ChargeVoltage", "ChargeVoltageDS", "$P{ChargeVoltageHeader}", "title"},
        {"EvaluationExplanation", "EvaluationDS", "", ""},
    };
    const Layout layout = read();
    // Comes before the loop because QCOMPARE leaves the test on failure, which keeps at(i) within
    // range.
    QCOMPARE(layout.sections.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const Section& section = layout.sections.at(i);
        QCOMPARE(section.name, QString::fromLatin1(expected.at(i).name));
        QCOMPARE(section.source, QString::fromLatin1(expected.at(i).source));
        QCOMPARE(section.title, QString::fromLatin1(expected.at(i).title));
        QCOMPARE(section.breaks, QString::fromLatin1(expected.at(i).breaks));
    }
    // Index 8, counted from 0, is IecTable, the section expected to hold the cross table.
    QVERIFY(layout.sections.at(8).crossTable);
}

// Pools the bindings of the whole layout and compares them with complete lists, so a new, removed
// or misspelt binding needs a matching change here.
void TestReportLayout::everyBindingIsOneTheReportFills()
{
    const Layout layout = read();
    QHash<QString, QSet<QString>> columns;
    QSet<QString> parameters = layout.headerParameters + layout.footerParameters;
    for (const Section& section : layout.sections) {
        // Sections with the same source are merged. Evaluation and EvaluationExplanation both use
        // EvaluationDS, so its expected columns are the union of the two.
        columns[section.source] += section.columns;
        parameters += section.parameters;
    }
    QCOMPARE(columns.value(QStringLiteral("MappingDS")),
             setOf("Caption,ComposedImageFile,ImportantCursors"));
    QCOMPARE(columns.value(QStringLiteral("CableCalibrationDS")),
             setOf("PhaseLabel,CableLengthLabel,CableLength,CableVelocityLabel,CableVelocity,"
                   "CableNominalChargeLabel,CableNominalCharge,PlotImageFile"));
    QCOMPARE(columns.value(QStringLiteral("ChargeVoltageDS")),
             setOf("VoltageFactor,Voltage,Phase,Message,PlotImageFile"));
    QCOMPARE(columns.value(QStringLiteral("CableJointsDS")),
             setOf("Start,Index,Typ,Insulation,Description"));
    QCOMPARE(columns.value(QStringLiteral("PrPdDS")), setOf("PhaseLabel,PlotImageFile"));
    QCOMPARE(columns.value(QStringLiteral("CustomTextDS")), setOf("Headline,Body"));
    QCOMPARE(columns.value(QStringLiteral("TdrDS")),
             setOf("PhaseLabel,PlotImageFile,Description,AdditionalTitle"));
    QCOMPARE(columns.value(QStringLiteral("LeakCurrentDS")),
             setOf("Phase,OperationMode,CreatedAt,Duration,PlotImageFile"));
    QCOMPARE(columns.value(QStringLiteral("VwdDS")),
             setOf("Phase,OperationMode,CreatedAt,Duration,PlotImageFile"));
    QCOMPARE(columns.value(QStringLiteral("EvaluationDS")),
             setOf("PlotImageFile,AutoEvaluation,CableImportanceTitle,CableImportance,"
                   "EvaluationCommentTitle,EvaluationComment"));
    // These sources are used by sections that bind no columns. value() gives an empty set for an
    // unknown key too, so this does not prove the source is used; the section order test does
    // that.
    QVERIFY(columns.value(QStringLiteral("DS0")).isEmpty());
    QVERIFY(columns.value(QStringLiteral("MeasurementIndexDS")).isEmpty());
    QVERIFY(columns.value(QStringLiteral("IecTableDS")).isEmpty());
    // Variables are gathered into one set from everywhere in the file, without regard to the
    // section or page part they stand in.
    QCOMPARE(layout.variables, setOf("pagenum,currentrow"));
    // The union of header, footer and section parameters. A name used in several places is listed
    // once, and the order of the names has no meaning.
    QCOMPARE(
        parameters,
        setOf("CommonStreetAddress,CommonLogoFile,CableLocation,CableStationALocationForPageHeader,"
              "CableStationBLocationForPageHeader,CableLengthLabel,CableLength,CableLengthUnit,"
              "CableOperationVoltageRmsLabel,CableOperationVoltageRms,SwVersion,CurrentDate,"
              "CommonTester,CableSectionHeader,CableInstallationDate,CableType,CableNumber,"
              "MeasurementDate,CableLastModified,CableNumberLabel,CableLocationLabel,"
              "CableTypeLabel,CableInstallationDateLabel,CableCommentLabel,MeasurementDateLabel,"
              "CableLastModifiedLabel,CableComment,CableStationALocation,CableStationBLocation,"
              "CableStationAImageFile,CableStationBImageFile,CableStationDescriptionLabel,"
              "CableStationSwitchGearLabel,CableStationTerminatorLabel,CableStationADescription,"
              "CableStationASwitchGear,CableStationATerminator,CableStationBDescription,"
              "CableStationBSwitchGear,CableStationBTerminator,CablePlanImageFile,"
              "CablePlanGroupHeader,CableLengthUnitSI,CableJointsStart,CableJointsTyp,"
              "CableJointsInsulation,CableJointsDescription,CableJointsGroupHeader,"
              "AutoEvaluationTitle,AutoEvaluationLabel,EvaluationTitle,TaskComment,"
              "TaskCommentHeader,CableRecommendation,CableRecommendationLabel,IecTableHeader,"
              "CalibrationHeader,MeasurementsHeader,MappingHeader,TdrHeader,PrPdHeader,VwdHeader,"
              "LeakCurrentHeader,NoChargeVoltagePlot,NoChargeVoltagePdivPlot,"
              "NoChargeVoltagePdevPlot,ChargeVoltageHeader,EvaluationExplanationTitleEnglish,"
              "EvaluationExplanationTextEnglish,EvaluationExplanationTitleGerman,"
              "EvaluationExplanationTextGerman"));
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestReportLayout)
#include "tst_reportlayout.moc"
