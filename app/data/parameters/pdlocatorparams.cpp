/*
 * Keeps cable values in two places, as plain members of the owning value and as fields of a
 * library settings record. Nothing keeps the two in step by itself: applyParams pushes the members
 * into the record and takeParams pulls them back, so a change on one side stays unseen on the
 * other until the matching call. The text output reads the members, not the record.
 */
#include "data/parameters/pdlocatorparams.h"

#include <QDebug>
#include <QStringList>

namespace {

constexpr int PolarityCriterion = 17;

QString number(double value)
{
    // Six significant digits, with an exponent for large values: 150000000 becomes "1.5e+08".
    return QString::number(value, 'g', 6);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void PdLocSettings::applyParams()
{
    // The doubles are narrowed to float, so a round trip can change them slightly: 0.1 comes back
    // as about 0.1000000015.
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
    // The cast drops any fraction; whole numbers such as 12 are exact in a float and survive the
    // round trip.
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
    // Assigns only the library part. Copying the whole PdLocSettings would also take over the
    // other value's owner link, and takeParams would then write into that other value.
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
    // The existing record is overwritten in place, so pointers obtained from settings() stay valid
    // and the owner link is kept.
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

QString PdLocatorParams::toString() const
{
    // A default-constructed value gives "-1;-1;-1;12;false".
    return QStringList({number(additionalCableLength), number(cableLength), number(cableVelocity),
                        QString::number(bitResolution), flag(measuredAtFarEnd)})
        .join(QLatin1Char(';'));
}

QDebug operator<<(QDebug debug, const PdLocatorParams& params)
{
    const QString text =
        QStringList(
            {QStringLiteral("additionalCableLength = ") + number(params.additionalCableLength),
             QStringLiteral("cableLength = ") + number(params.cableLength),
             QStringLiteral("cableVelocity = ") + number(params.cableVelocity),
             QStringLiteral("bitResolution = ") + QString::number(params.bitResolution),
             QStringLiteral("measuredAtFarEnd = ") + flag(params.measuredAtFarEnd)})
            .join(QStringLiteral(", "));
    // Restores the caller's spacing and quoting settings when the function returns.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "PdLocatorParams [" << text << "]";
    return debug;
}
