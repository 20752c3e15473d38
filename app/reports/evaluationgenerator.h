#pragma once

#include "reports/abstractreportgenerator.h"

// The rating section: how the cable was rated, the rating comment, the cable's importance and
// age, the rated cable plan picture, the explanation of automatic interpretation and, for CSV,
// one rating row per termination and segment.
class EvaluationGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit EvaluationGenerator(QObject* parent = nullptr);

    // Ratings are stored in fifths; half a step rounds up.
    static int ratingNumber(double value);
    static QString ratingText(double value);
    static QString explanationTextEnglish();
    static QString explanationTextGerman();
    // Years with one decimal, "Unknown" for an invalid date or one more than half a year ahead.
    static QString cableAgeText(const QDate& installationDate, const QDate& today);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
