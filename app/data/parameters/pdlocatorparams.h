#pragma once

#include "processing/pdanalysis/pdlocparameters.h"

#include <QMetaType>
#include <QString>

class QDebug;

class PdLocatorParams;

// The localisation library's settings record as a PD-locator parameter value holds it: the
// library record plus the link back to the value that owns it, through which the five cable
// values go into the record and come back from it.
class PdLocSettings : public PdLocParameters
{
public:
    explicit PdLocSettings(PdLocatorParams* owner)
        : m_owner(owner)
    {}

    // Writes the owner's cable values into the record (as floats).
    void applyParams();
    // Writes the record's cable values back into the owner.
    void takeParams();

    PdLocatorParams* owner() const { return m_owner; }

private:
    friend class PdLocatorParams;
    PdLocatorParams* m_owner;
};

// The value of a raw PD channel's "PD-Locator params" parameter: the cable data the location of
// PD sites needs, and a complete settings record of the localisation library. cableVelocity is
// the full propagation velocity v in m/s; only screens show v/2.
class PdLocatorParams
{
public:
    PdLocatorParams();
    PdLocatorParams(const PdLocatorParams& other);
    PdLocatorParams& operator=(const PdLocatorParams& other);
    virtual ~PdLocatorParams();

    // Switches the polarity check on or off for calibration and localisation.
    void setPolarityCheck(bool on);
    // "additional;length;velocity;bits;farEnd", as parameter dialogs show it.
    QString toString() const;

    // The names the signal processing uses for the two copies between value and record.
    void toLocatorRecord() { m_settings->applyParams(); }
    void fromLocatorRecord() { m_settings->takeParams(); }

    PdLocSettings* settings() const { return m_settings; }

    double additionalCableLength = -1.0;
    int bitResolution = 12;
    double cableLength = -1.0;
    double cableVelocity = -1.0;
    bool measuredAtFarEnd = false;

private:
    // Every value owns its own record; copies never share one.
    PdLocSettings* m_settings;
};

QDebug operator<<(QDebug debug, const PdLocatorParams& params);

Q_DECLARE_METATYPE(PdLocatorParams)
