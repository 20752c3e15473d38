#pragma once

#include <QString>

namespace OndixImporter {

// What the folder scanner learnt of one calibration or measurement.
struct OndixMeasurementInfo
{
    // The measurement's number in the import session.
    int id = 0;
    // Volts; 0 for calibrations.
    double testVoltage = 0.0;
    // Samples per second of the voltage and charge channels.
    double sampleRate = 0.0;
    // Samples per second of the PD channel.
    double pdSampleRate = 0.0;
    // 0, 1, 2 ...; 1000 all phases; -1 unknown.
    int phase = 0;
    // Absolute path of the measurement's "loc" file or the calibration's "cal" file.
    QString path;
    // Not read from the folder.
    double nominalCharge = 0.0;
    int kind = 0;
};

} // namespace OndixImporter
