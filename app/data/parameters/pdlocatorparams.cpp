#include "data/parameters/pdlocatorparams.h"

namespace {
constexpr int PolarityCriterion = 17;
}

void PdLocSettings::applyParams()
{
    setAdditionalCableLength(float(m_owner->additionalCableLength));
    setBitResolution(float(m_owner->bitResolution));
    setCableLength(float(m_owner->cableLength));
    setCableVelocity(float(m_owner->cableVelocity));
    setMeasuredAtFarEnd(m_owner->measuredAtFarEnd);
}

void PdLocSettings::takeParams()
{
    m_owner->additionalCableLength = double(additionalCableLength());
    m_owner->cableLength = double(cableLength());
    m_owner->cableVelocity = double(cableVelocity());
    m_owner->bitResolution = int(bitResolution());
    m_owner->measuredAtFarEnd = measuredAtFarEnd();
}

PdLocatorParams::PdLocatorParams()
    : m_settings(new PdLocSettings(this))
{
    setPolarityCheck(true);
}

PdLocatorParams::PdLocatorParams(const PdLocatorParams& other)
    : additionalCableLength(other.additionalCableLength)
    , bitResolution(other.bitResolution)
    , cableLength(other.cableLength)
    , cableVelocity(other.cableVelocity)
    , measuredAtFarEnd(other.measuredAtFarEnd)
    , m_settings(new PdLocSettings(this))
{
    static_cast<PdLocParameters&>(*m_settings) = *other.m_settings;
}

PdLocatorParams& PdLocatorParams::operator=(const PdLocatorParams& other)
{
    if (this == &other)
        return *this;
    additionalCableLength = other.additionalCableLength;
    bitResolution = other.bitResolution;
    cableLength = other.cableLength;
    cableVelocity = other.cableVelocity;
    measuredAtFarEnd = other.measuredAtFarEnd;
    static_cast<PdLocParameters&>(*m_settings) = *other.m_settings;
    return *this;
}

PdLocatorParams::~PdLocatorParams()
{
    delete m_settings;
}

void PdLocatorParams::setPolarityCheck(bool on)
{
    m_settings->setEnabled(PolarityCriterion, 1, on);
    m_settings->setEnabled(PolarityCriterion, 2, on);
}
