#include "cables/station.h"

#include "cables/abstractcabledatasource.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

const QString DefaultImage = QStringLiteral(":/images/substation_default.png");

} // namespace

Station::Station(const Db::StationEntity& entity, AbstractCableDataSource* dataSource)
    : AbstractCableRepositoryObject(dataSource)
    , m_entity(Db::AbstractEntity::EntityPointer())
{
    // Goes through setEntity from an empty record, so a constructed station and an updated one
    // take the same path.
    setEntity(entity);
}

Station::~Station() = default;

bool Station::isStored() const
{
    return m_entity.isStored();
}

QUuid Station::id() const
{
    return m_entity.id();
}

bool Station::reload()
{
    return dataSource() && dataSource()->reloadStation(this);
}

bool Station::save()
{
    return dataSource() && dataSource()->saveStation(this);
}

void Station::setEntity(const Db::StationEntity& entity)
{
    if (entity.entity() == m_entity.entity())
        return;
    // The first record taken over has nothing to compare with.
    const bool hadEntity = !m_entity.isNull();
    // Copied before the assignment, since the old record is no longer reachable afterwards. The
    // signals go out after it, so listeners already read the new values.
    const QString oldDescription = hadEntity ? m_entity.description() : QString();
    const QString oldName = hadEntity ? m_entity.name() : QString();
    m_entity = entity;
    const bool hasEntity = !m_entity.isNull();
    if (oldDescription != (hasEntity ? m_entity.description() : QString()))
        emit descriptionChanged();
    if (oldName != (hasEntity ? m_entity.name() : QString()))
        emit nameChanged();
    emit changed(id());
}

QString Station::name() const
{
    return m_entity.name();
}

QString Station::city() const
{
    return m_entity.city();
}

QString Station::description() const
{
    return m_entity.description();
}

QImage Station::image() const
{
    const QImage stored = m_entity.image();
    return stored.isNull() ? defaultImage() : stored;
}

QImage Station::defaultImage()
{
    // Every plan and report of a station without a picture asked for it, several times per
    // cable shown, and decoded the file each time.
    static QMutex mutex;
    static QImage decoded;
    // Held across the test and the decoding, so two threads cannot both fill the image. If
    // decoding fails the image stays null and the next call tries again.
    QMutexLocker lock(&mutex);
    if (decoded.isNull())
        decoded = QImage(DefaultImage);
    return decoded;
}

bool Station::isDefaultImage() const
{
    return m_entity.image().isNull();
}

void Station::setName(const QString& name)
{
    if (name == m_entity.name())
        return;
    m_entity.setName(name);
    emit nameChanged();
    emit changed(id());
}

void Station::setCity(const QString& city)
{
    if (city == m_entity.city())
        return;
    m_entity.setCity(city);
    emit cityChanged();
    emit changed(id());
}

void Station::setDescription(const QString& description)
{
    if (description == m_entity.description())
        return;
    m_entity.setDescription(description);
    emit descriptionChanged();
    emit changed(id());
}

void Station::setImage(const QImage& image)
{
    // cacheKey identifies the image data, not its look: a copy of the same QImage is skipped,
    // while the same picture loaded a second time counts as a change.
    if (image.cacheKey() == m_entity.image().cacheKey())
        return;
    m_entity.setImage(image);
    emit imageChanged();
    emit changed(id());
}
