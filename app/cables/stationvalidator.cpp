/*
 * Checks a station's name and id and revalidates whenever the station emits changed. The name is
 * advisory: a missing one leaves a message but does not make the check fail, whereas a missing id
 * does. Without a station the check fails.
 */
#include "cables/stationvalidator.h"

#include "cables/station.h"

#include <QLocale>
#include <QRegExp>
#include <QUuid>

StationValidator::StationValidator(QObject* parent)
    : AbstractValidator(parent)
    , m_nameValidator(QRegExp(QStringLiteral(".+")))
{}

StationValidator::~StationValidator() = default;

void StationValidator::setStation(Station* station)
{
    // Keeps a station bound earlier from still triggering validation.
    if (m_station)
        disconnect(m_station, nullptr, this, nullptr);
    m_station = station;
    if (m_station)
        connect(m_station, &Station::changed, this, &StationValidator::validate);
    validate();
}

QValidator::State StationValidator::validateField(QString& input, int& position, int field)
{
    switch (field) {
    case 0:
        m_nameValidator.setLocale(QLocale());
        return m_nameValidator.validate(input, position);
    case 1:
        // Text that does not parse as a UUID gives a null id and is rejected too.
        return QUuid(input).isNull() ? QValidator::Invalid : QValidator::Acceptable;
    default:
        return QValidator::Invalid;
    }
}

bool StationValidator::check()
{
    Station* station = m_station;
    if (!station)
        return false;
    int position = 0;
    // A local copy, because validateField takes its input by non-const reference.
    QString name = station->name();
    if (validateField(name, position, 0) != QValidator::Acceptable)
        setMessage(0, tr("Station location must be specified"));
    QString id = station->id().toString();
    if (validateField(id, position, 1) != QValidator::Acceptable)
        setMessage(1, tr("Station ID must be specified"));
    // With an empty name and a valid id, message 0 is set and the result is still true.
    return !messages().contains(1);
}
