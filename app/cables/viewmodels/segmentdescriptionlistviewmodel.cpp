/*
 * Shows the segment descriptions of the cable manager with star, name, insulation, half velocity
 * and id. The constructor fills the list and then follows the manager; later additions and
 * changes, including those of an insulation, end in onSegmentDescriptionChanged(), which puts
 * together all cells of the row. The observer links descriptions to their insulations and passes a
 * change of an insulation on to the descriptions that use it. The add, update and remove methods
 * work on the manager and its objects, and the rows follow through signals.
 */
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"

#include "cables/cablemanager.h"
#include "cables/referenceobserver.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/parameters/model/parameterhelper.h"

#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>

#include <tuple>

namespace {

const char* const Tag = "[SegmentDescriptionListViewModel]:";
constexpr int ColumnCount = 5;

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

} // namespace

SegmentDescriptionListViewModel::SegmentDescriptionListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
    , m_velocityInfo(Common::Base::Model::ParameterHelper::cableVelocityInfo())
    , m_observer(new ReferenceObserver)
    , m_star(QStringLiteral(":/icons/default/misc/star.png"))
    , m_starOutlined(QStringLiteral(":/icons/default/misc/star_outlined.png"))
{
    setColumnCount(ColumnCount);
    const QString unit = GlobalConfiguration::instance()->velocityUnitText();
    // The favourites column is named by its star, which keeps it as narrow as its cells.
    setHeaderData(0, Qt::Horizontal, QString(), Qt::DisplayRole);
    setHeaderData(0, Qt::Horizontal, m_starOutlined, Qt::DecorationRole);
    setHeaderData(0, Qt::Horizontal, tr("Favourite"), Qt::ToolTipRole);
    setHeaderData(1, Qt::Horizontal, tr("Description"), Qt::DisplayRole);
    setHeaderData(2, Qt::Horizontal, tr("Insulation"), Qt::DisplayRole);
    setHeaderData(3, Qt::Horizontal, tr("v/2") + QStringLiteral(" [") + unit + QStringLiteral("]"),
                  Qt::DisplayRole);
    setHeaderData(4, Qt::Horizontal, QStringLiteral("SegmentDescriptionTypeId"), Qt::UserRole);
    for (int column = 0; column < ColumnCount; ++column)
        setColumn(column, column);

    CableManager* cables = cableManager();
    // Without a manager the headers stand, but no row is filled and no signal is followed.
    if (!cables)
        return;
    using Key = std::tuple<QString, QString, bool, double, QUuid>;
    // During this first fill, descriptions that agree in all five values are listed once: of two
    // with the same insulation name, name, favourite flag, velocity and type, only the first gets
    // a row and a connection. Descriptions added later do not pass through this check.
    QList<Key> seen;
    for (SegmentDescription* description : cables->segmentDescriptions()) {
        const SegmentType* type = description->segmentType();
        if (!type)
            continue;
        const Key key(description->segmentIsolationName(), description->name(),
                      description->isFavorite(), description->velocity(), type->id());
        if (seen.contains(key))
            continue;
        seen.append(key);
        // Qt::UniqueConnection refuses a second identical connection, so one change does not
        // refresh the row twice. It needs a member function as the slot and does not work with a
        // lambda.
        connect(description, &SegmentDescription::changed, this,
                &SegmentDescriptionListViewModel::onSegmentDescriptionChanged,
                Qt::UniqueConnection);
        // The change slot is called directly, so the first fill and later refreshes build a row in
        // the same way.
        onSegmentDescriptionChanged(description->id());
    }
    // The insulation name appears in the row of each description using it, so its changes go to
    // the observer, whose sourceChanged, connected below, refreshes those rows.
    for (SegmentIsolation* isolation : cables->segmentIsolations())
        connect(isolation, &SegmentIsolation::changed, m_observer,
                &ReferenceObserver::destinationChanged, Qt::UniqueConnection);
    connect(cables, &CableManager::segmentDescriptionAdded, this,
            &SegmentDescriptionListViewModel::onSegmentDescriptionAdded);
    connect(cables, &CableManager::segmentDescriptionRemoving, this,
            &SegmentDescriptionListViewModel::onSegmentDescriptionRemoving);
    connect(cables, &CableManager::segmentIsolationAdded, this,
            &SegmentDescriptionListViewModel::onSegmentIsolationAdded);
    connect(cables, &CableManager::segmentIsolationRemoving, this,
            &SegmentDescriptionListViewModel::onSegmentIsolationRemoving);
    connect(m_observer, &ReferenceObserver::sourceChanged, this,
            &SegmentDescriptionListViewModel::onSegmentDescriptionChanged);
}

SegmentDescriptionListViewModel::~SegmentDescriptionListViewModel()
{
    // The observer was created without a parent, so it has to be deleted here.
    delete m_observer;
}

Qt::ItemFlags SegmentDescriptionListViewModel::flags(const QModelIndex& index) const
{
    // Editing in place is switched off for all columns; only the favourites column is marked as
    // checkable.
    Qt::ItemFlags result = QStandardItemModel::flags(index) & ~Qt::ItemIsEditable;
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

SegmentDescription* SegmentDescriptionListViewModel::segmentDescription(const QUuid& id) const
{
    CableManager* cables = cableManager();
    return cables ? cables->segmentDescription(id) : nullptr;
}

void SegmentDescriptionListViewModel::onSegmentDescriptionAdded(const QUuid& segmentDescriptionId)
{
    SegmentDescription* description = segmentDescription(segmentDescriptionId);
    if (!description)
        return;
    connect(description, &SegmentDescription::changed, this,
            &SegmentDescriptionListViewModel::onSegmentDescriptionChanged, Qt::UniqueConnection);
    onSegmentDescriptionChanged(segmentDescriptionId);
}

void SegmentDescriptionListViewModel::onSegmentDescriptionChanged(const QUuid& segmentDescriptionId)
{
    const SegmentDescription* description = segmentDescription(segmentDescriptionId);
    if (!description)
        return;
    // A description found above also proves that the manager exists, because segmentDescription()
    // gives null without one.
    CableManager* cables = cableManager();
    const SegmentIsolation* isolation = description->segmentIsolation();
    // Only an insulation registered with the manager is tracked; for a missing or unregistered one
    // the observer is given the null id.
    const bool registered = isolation && cables->segmentIsolation(isolation->id());
    m_observer->setDestination(segmentDescriptionId, registered ? isolation->id() : QUuid());

    QFont font = QGuiApplication::font();
    QString name = description->name();
    // An unnamed entry gets an italic placeholder with the number of rows at this moment, so the
    // first one filled into an empty list ends in 0.
    if (name.isEmpty()) {
        name = QStringLiteral("%1 %2").arg(tr("Unkown")).arg(rowCount());
        font.setItalic(true);
    }
    const bool isDefault = description->isDefault();
    if (isDefault) {
        // The suffix becomes part of the display text, so the text filter and the duplicate check
        // of the filter model see it too. An unnamed default entry carries both marks, for example
        // "Unkown 3 (Default)".
        name += QStringLiteral(" (Default)");
        font.setWeight(75);
    }
    const SegmentType* type = description->segmentType();
    const bool favourite = description->isFavorite();
    const QIcon& star = favourite ? m_star : m_starOutlined;
    // SegmentDescriptionFilterModel reads columns 0 and 1 under Qt::UserRole as favourite flag and
    // type id, so these cells must keep their place and role. The 0.5 for column 3 goes with its
    // v/2 header. A missing type is written as a null id, which the filter lets pass.
    updateRow(segmentDescriptionId,
              {{4, segmentDescriptionId, Qt::UserRole, QVariant()},
               {3, description->velocityText(4, 0.5), Qt::DisplayRole, QVariant()},
               {2, isDefault, DefaultRole, QVariant()},
               {2, type ? type->isJoint() : false, Qt::UserRole, QVariant()},
               {2, description->color(), Qt::DecorationRole, QVariant()},
               {2, description->segmentIsolationName(), Qt::DisplayRole, QVariant()},
               {1, font, Qt::FontRole, QVariant()},
               {1, type ? type->id() : QUuid(), Qt::UserRole, QVariant()},
               {1, name, Qt::DisplayRole, QVariant()},
               {0, star, Qt::DecorationRole, QVariant()},
               {0, favourite, Qt::UserRole, QVariant()}});
}

void SegmentDescriptionListViewModel::onSegmentDescriptionRemoving(
    const QUuid& segmentDescriptionId)
{
    removeRowById(segmentDescriptionId);
    // The observer drops the description too, so that a later change of its insulation is not
    // reported for a row that is gone.
    m_observer->removeSource(segmentDescriptionId);
}

void SegmentDescriptionListViewModel::onSegmentIsolationAdded(const QUuid& segmentIsolationId)
{
    CableManager* cables = cableManager();
    if (SegmentIsolation* isolation =
            cables ? cables->segmentIsolation(segmentIsolationId) : nullptr)
        connect(isolation, &SegmentIsolation::changed, m_observer,
                &ReferenceObserver::destinationChanged, Qt::UniqueConnection);
}

void SegmentDescriptionListViewModel::onSegmentIsolationRemoving(const QUuid& segmentIsolationId)
{
    CableManager* cables = cableManager();
    // The insulation must still be registered at this point, since it is looked up by id to cut
    // its connection to the observer.
    if (SegmentIsolation* isolation =
            cables ? cables->segmentIsolation(segmentIsolationId) : nullptr) {
        isolation->disconnect(m_observer);
        m_observer->removeDestination(segmentIsolationId);
    }
}

QUuid SegmentDescriptionListViewModel::addSegmentDescription(const QUuid& segmentTypeId,
                                                             const QUuid& segmentIsolationId,
                                                             const QString& name,
                                                             const double* velocity)
{
    CableManager* cables = cableManager();
    SegmentType* type = cables ? cables->segmentType(segmentTypeId) : nullptr;
    // The type is checked before anything is created, so an unknown one leaves no half-filled
    // description in the manager.
    if (!type) {
        qWarning() << Tag << "SegmentType with id" << segmentTypeId
                   << "not registered in CableManager";
        return QUuid();
    }
    SegmentDescription* description = cables->addSegmentDescription();
    if (!description) {
        qWarning() << Tag << "Can't create new SegmentDescription!";
        return QUuid();
    }
    description->setSegmentType(type);
    description->setSegmentIsolation(cables->segmentIsolation(segmentIsolationId));
    description->setName(name);
    // A null pointer means that no velocity was given; the new description then keeps the one it
    // has.
    if (velocity)
        description->setVelocity(*velocity);
    return description->id();
}

QUuid SegmentDescriptionListViewModel::updateSegmentDescription(const QUuid& segmentDescriptionId,
                                                                const QUuid& segmentTypeId,
                                                                const QUuid& segmentIsolationId,
                                                                const QString& name,
                                                                const double* velocity)
{
    CableManager* cables = cableManager();
    SegmentDescription* description = segmentDescription(segmentDescriptionId);
    if (!description) {
        qWarning() << Tag << "Can't update SegmentDescription with id" << segmentDescriptionId
                   << "because not registered in CableManager!";
        return QUuid();
    }
    SegmentType* type = cables->segmentType(segmentTypeId);
    // Both lookups come before the first setter, so a failed call leaves the description
    // unchanged.
    if (!type) {
        qWarning() << Tag << "Can't update SegmentDescription with id" << segmentDescriptionId
                   << "because SegmentType with id" << segmentTypeId
                   << "not registered in CableManager";
        return QUuid();
    }
    description->setSegmentType(type);
    description->setSegmentIsolation(cables->segmentIsolation(segmentIsolationId));
    description->setName(name);
    // Unlike in addSegmentDescription(), null asks for a reset here, so a velocity set earlier
    // does not outlive an update without one.
    if (velocity)
        description->setVelocity(*velocity);
    else
        description->resetVelocity();
    return segmentDescriptionId;
}

QUuid SegmentDescriptionListViewModel::removeSegmentDescription(const QUuid& segmentDescriptionId)
{
    CableManager* cables = cableManager();
    // The id comes back only if the manager reports the removal as done; a null id means that it
    // failed or that there is no manager.
    return cables && cables->removeSegmentDescription(segmentDescriptionId) ? segmentDescriptionId
                                                                            : QUuid();
}
