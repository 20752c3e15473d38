#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class Station;
class StationValidator;
class Validator;

// One end station presented to a form: name, city, description and picture with their change
// signals and setter slots that write into the station at once. A form without a station creates
// one with its first edit.
class StationViewModel : public QObject
{
    Q_OBJECT
public:
    explicit StationViewModel(QObject* parent = nullptr);
    ~StationViewModel() override;

    // The station registered under the tracked id, or null.
    Station* station() const;
    // Follows another station, or none; binding the object already followed changes nothing.
    void setStation(Station* station);

    QString name() const;
    QString city() const;
    QString description() const;
    QImage image() const;
    Validator* nameValidator() const { return m_nameValidator; }

signals:
    void stationChanged();
    void stationIdChanged(QUuid newId);
    void nameChanged(QString name);
    void cityChanged(QString city);
    void descriptionChanged(QString description);
    void imageChanged(QImage image);
    void isValidChanged(bool isValid);

public slots:
    void setName(const QString& name);
    void setCity(const QString& city);
    void setDescription(const QString& description);
    void setImage(const QImage& image);

    void onNameChanged();
    void onCityChanged();
    void onDescriptionChanged();
    void onImageChanged();
    void onStationRemoving(const QUuid& stationId);

private slots:
    // A database reload replaces the station objects under their ids; the new one is followed.
    void onStationAdded(const QUuid& stationId);

private:
    // The tracked station, created and bound when there is none; null when that fails.
    Station* ensureStation();

    QUuid m_stationId;
    QPointer<Station> m_bound;
    StationValidator* m_validator = nullptr;
    Validator* m_nameValidator = nullptr;
};
