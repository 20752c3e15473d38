#pragma once

#include "reports/abstractreportgenerator.h"

class Cable;
class Station;

// The cable section: identity and ratings of the cable, both end stations as seen from where
// the task was measured, with their pictures, and the operator's recommendation.
class CableParamsGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit CableParamsGenerator(QObject* parent = nullptr);

    // The station name for the page header: more than 30 characters are cut to 27 plus "…".
    static QString pageHeaderName(const QString& name);
    // For the report engine, which prints the recommendation as rich text.
    static QString recommendationText(const QString& text, bool forRichText);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;

private:
    bool writeRecommendation(AbstractReportDataSource& dataSource, const QString& text) const;
    bool writeCableData(AbstractReportDataSource& dataSource, const Cable& cable,
                        const QString& taskComment) const;
    bool writeStation(AbstractReportDataSource& dataSource, const Station& station,
                      const QString& switchGearName, const QString& terminationName,
                      const QString& side) const;
};
