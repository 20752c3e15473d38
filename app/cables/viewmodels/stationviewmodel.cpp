/*
 * Binds a form to one station and passes edits and changes between them. Setters write into the
 * station, and its change signals come back through the on...Changed slots, which read the value
 * again and emit it to the form. Getters find the station by id through the manager and return
 * empty values when there is none. setStation is the one place that changes the binding, used for
 * a chosen, newly created, removed or replaced station alike.
 */
#include "cables/viewmodels/stationviewmodel.h"

#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/stationvalidator.h"
#include "cables/validator.h"
#include "core/corecontext.h"

namespace {

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

} // namespace

StationViewModel::StationViewModel(QObject* parent)
    : QObject(parent)
    , m_validator(new StationValidator)
{
    m_nameValidator = new Validator(m_validator, 0, this);
    if (CableManager* cables = cableManager()) {
        connect(cables, &CableManager::stationRemoving, this, &StationViewModel::onStationRemoving);
        connect(cables, &CableManager::stationAdded, this, &StationViewModel::onStationAdded);
    }
    connect(m_validator, &AbstractValidator::changed, this, &StationViewModel::isValidChanged);
}

StationViewModel::~StationViewModel()
{
    // Created without a parent, so it is freed here.
    delete m_validator;
}

Station* StationViewModel::station() const
{
    CableManager* cables = cableManager();
    if (m_stationId.isNull() || !cables)
        return nullptr;
    return cables->station(m_stationId);
}

void StationViewModel::setStation(Station* station)
{
    // A null m_bound can also mean that the station was destroyed. Passing null then still goes on
    // while an id is tracked, so the form gets cleared.
    if (station == m_bound.data() && (station || m_stationId.isNull()))
        return;
    if (m_bound)
        m_bound->disconnect(this);
    m_bound = station;
    const QUuid id = station ? station->id() : QUuid();
    // A new object under the same id emits no stationIdChanged, but the signals below still
    // refresh the form.
    if (id != m_stationId) {
        m_stationId = id;
        emit stationIdChanged(id);
    }
    if (station) {
        // Plain connections are enough: the early return and the disconnect above prevent doubles
        // when a station is bound again.
        connect(station, &Station::changed, this, &StationViewModel::stationChanged);
        connect(station, &Station::descriptionChanged, this,
                &StationViewModel::onDescriptionChanged);
        connect(station, &Station::imageChanged, this, &StationViewModel::onImageChanged);
        connect(station, &Station::nameChanged, this, &StationViewModel::onNameChanged);
        connect(station, &Station::cityChanged, this, &StationViewModel::onCityChanged);
    }
    // Announces all values, so the form shows the new station or, with none, empties its fields.
    emit stationChanged();
    onDescriptionChanged();
    onImageChanged();
    onNameChanged();
    onCityChanged();
    // The validator follows the bound station, so isValidChanged tells about this station.
    m_validator->setStation(station);
}

QString StationViewModel::name() const
{
    const Station* tracked = station();
    return tracked ? tracked->name() : QString();
}

QString StationViewModel::city() const
{
    const Station* tracked = station();
    return tracked ? tracked->city() : QString();
}

QString StationViewModel::description() const
{
    const Station* tracked = station();
    return tracked ? tracked->description() : QString();
}

QImage StationViewModel::image() const
{
    const Station* tracked = station();
    return tracked ? tracked->image() : QImage();
}

Station* StationViewModel::ensureStation()
{
    // A tracked id that no longer finds a station also leads to a new station under a fresh id.
    if (Station* tracked = station())
        return tracked;
    CableManager* cables = cableManager();
    Station* created = cables ? cables->addStation(QUuid::createUuid()) : nullptr;
    if (!created)
        return nullptr;
    // Binding emits the new station's initial values before the calling setter writes its own, so
    // a form sees those first.
    setStation(created);
    return created;
}

void StationViewModel::setName(const QString& name)
{
    // Emits nothing itself; nameChanged follows from the station's signal. Even an empty name
    // creates a station if there is none.
    if (Station* tracked = ensureStation())
        tracked->setName(name);
}

void StationViewModel::setCity(const QString& city)
{
    if (Station* tracked = ensureStation())
        tracked->setCity(city);
}

void StationViewModel::setDescription(const QString& description)
{
    if (Station* tracked = ensureStation())
        tracked->setDescription(description);
}

void StationViewModel::setImage(const QImage& image)
{
    if (Station* tracked = ensureStation())
        tracked->setImage(image);
}

void StationViewModel::onNameChanged()
{
    emit nameChanged(name());
}

void StationViewModel::onCityChanged()
{
    emit cityChanged(city());
}

void StationViewModel::onDescriptionChanged()
{
    emit descriptionChanged(description());
}

void StationViewModel::onImageChanged()
{
    emit imageChanged(image());
}

void StationViewModel::onStationRemoving(const QUuid& stationId)
{
    // Forgets the id as well, so onStationAdded ignores a later station with this id.
    if (!m_stationId.isNull() && stationId == m_stationId)
        setStation(nullptr);
}

void StationViewModel::onStationAdded(const QUuid& stationId)
{
    // Rebinds only while the id is still tracked and the old object has been destroyed.
    if (m_stationId.isNull() || stationId != m_stationId || m_bound)
        return;
    if (Station* added = cableManager()->station(stationId))
        setStation(added);
}
