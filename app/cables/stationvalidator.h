#pragma once

#include "cables/abstractvalidator.h"

#include <QPointer>
#include <QRegExpValidator>

class Station;

// The rules of a station: 0 name (advisory), 1 id.
class StationValidator : public AbstractValidator
{
    Q_OBJECT
public:
    explicit StationValidator(QObject* parent = nullptr);
    ~StationValidator() override;

    // Follows the station's changes from now on and validates at once; null unbinds.
    void setStation(Station* station);
    Station* station() const { return m_station; }

    QValidator::State validateField(QString& input, int& position, int field) override;
    bool check() override;

private:
    QPointer<Station> m_station;
    QRegExpValidator m_nameValidator;
};
