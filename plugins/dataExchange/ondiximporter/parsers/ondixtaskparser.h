#pragma once

#include <QString>

struct MeasurementInfo;

namespace OndixImporter {

class OndixMeasurementEntry;
class OndixSession;
struct OndixMeasurementInfo;

// Finds the calibrations ("<phase>_<number>.cal") and measurements
// ("<phase>_<voltage>_<time>[PDIV|PDEV].loc") of the session's source folder and registers each
// with the session: phase, test voltage, time and kind from its name, sample rates from its
// headers, and its raw channels and parameters.
class OndixTaskParser
{
public:
    explicit OndixTaskParser(OndixSession* session);

    // False without a session or source folder; true otherwise, also when nothing was found.
    bool parse();
    // A calibration's time from its header; a measurement's power frequencies from its table.
    void addMeasurementDetails(OndixMeasurementEntry* entry) const;

    // What a measurement file's name says; false (with a critical message where the name
    // holds a voltage or time that does not read) when it names no measurement.
    static bool parseMeasurementName(const QString& fileName, OndixMeasurementInfo& info,
                                     MeasurementInfo& nodeInfo);

private:
    void scanCalibrations(const QString& folder);
    void scanMeasurements(const QString& folder);
    void createCalibration(int phase, const QString& path);
    void addChannelsAndParameters(OndixMeasurementEntry* entry) const;
    void readCalibrationTime(OndixMeasurementEntry* entry) const;
    void addFrequencies(OndixMeasurementEntry* entry) const;

    OndixSession* m_session;
};

} // namespace OndixImporter
