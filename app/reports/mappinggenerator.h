#pragma once

#include "processing/mapping/pdeventdata.h"
#include "reports/abstractreportgenerator.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class Cable;
class MappingEventContainer;
class Measurement;
class Task;

// The PD mapping section: per voltage range of the template's mapping table and per chosen phase
// one mapping of the task's located PD events (a picture of histogram, mapping plot and cable
// plan with the important positions for the report engine, the plain event list for the CSV
// file). Before that it replaces the report's stored mapping records by the task's events.
class MappingGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    // What the mapping picture marked: per phase the texts of its important positions.
    struct ImportantPositions
    {
        bool rendered = false;
        QHash<int, QStringList> texts;
        // The picture as drawn; null when it was only written to its file.
        QImage picture;
    };

    // The PD events of one event channel and the set test voltage of its phase, read once and
    // handed to every mapping of one print.
    struct ChannelEvents
    {
        int phase = -1;
        QList<PdEventData> events;
        bool viewMade = false;
        bool voltageFound = false;
        double setVoltage = 0.0;
    };
    using EventCache = QHash<ChannelKey, ChannelEvents>;

    explicit MappingGenerator(QObject* parent = nullptr);
    ~MappingGenerator() override;

    // Everything of the section but its parameters; runs on the worker inside the print job.
    bool writeMapping(AbstractReportDataSource& dataSource, Report& report) const;

    // The processed mapping of the task's located PD events of the phases whose test voltage lies
    // between the minimum and the maximum (a negative maximum: no upper limit) and whose class
    // passes the mask; maxSetVoltage receives the largest test voltage set in the measurements
    // read. Channels already in the cache are not read again; new ones are added to it.
    std::unique_ptr<MappingEventContainer>
    computeMappingData(double& maxSetVoltage, Task& task, Cable& cable, const QSet<int>& phases,
                       const QVariant& minVoltage, const QVariant& maxVoltage, int classMask,
                       EventCache* cache = nullptr) const;
    ImportantPositions renderMappingImage(const QString& filePath,
                                          const MappingEventContainer& container, Cable& cable,
                                          Task& task) const;
    // Returns the picture as drawn; null when it was only written to its file.
    QImage renderHistogramImage(const QString& filePath, const MappingEventContainer& container,
                                Cable& cable) const;
    // The column of the plot area's frame line, searched from the left or the right border.
    static int findPlotEdge(QImage image, bool fromRight);
    // Stacks histogram, mapping plot and cable plan into one picture whose plot areas line up at
    // the right; an empty or unreadable path takes no space.
    static bool composeMappingImage(const QString& mappingPath, const QString& histogramPath,
                                    const QString& cablePlanPath, bool histogram, bool cablePlan,
                                    const QString& composedPath);
    // The same from pictures in memory; a null picture takes no space.
    static QImage composeMappingPicture(QImage mapping, QImage histogramImage, QImage plan,
                                        bool histogram, bool cablePlan);
    // The CSV name of an event class: the operator's class decides over the system's.
    static QString className(int classification);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;

private:
    void readChannelEvents(Measurement& measurement, const QSet<int>& phases,
                           EventCache& cache) const;
};
