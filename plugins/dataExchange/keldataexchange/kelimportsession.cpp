/*
 * Holds the one tree and the one serializer that the readers of an import share. A reader calls
 * prepareRead first and then fills the tree, whose state decides both isValid and isOutdated.
 * Known cables, stations and segment descriptions go straight to the serializer. After release
 * there is no tree, and both checks answer false.
 */
#include "kelimportsession.h"

#include "kelconfigurationwidget.h"

#include "exchange/dataexchangenode.h"

#include <QLayout>

KelImportSession::KelImportSession(QObject* parent)
    : DataImportSession(parent)
    , m_exchangeNode(QSharedPointer<DataExchangeNode>::create())
{}

KelImportSession::~KelImportSession() = default;

bool KelImportSession::isValid()
{
    return m_exchangeNode && m_exchangeNode->state() == DataExchangeNode::Read;
}

bool KelImportSession::isOutdated() const
{
    return m_exchangeNode && m_exchangeNode->state() == DataExchangeNode::VersionNotSupported;
}

void KelImportSession::reset()
{
    if (!sourceDirectory().isEmpty())
        setSourcePath(QString());
}

void KelImportSession::createConfigurationWidget(QLayout* layout)
{
    // The QPointer is already null if the widget was destroyed along with its parent, so it is not
    // deleted twice.
    delete m_configurationWidget.data();
    m_configurationWidget = new KelConfigurationWidget(this, nullptr);
    if (layout)
        layout->addWidget(m_configurationWidget);
}

void KelImportSession::release()
{
    // Dropped before the signal, so directly connected slots already find no tree here.
    m_exchangeNode.reset();
    emit cancelRequested();
}

void KelImportSession::addKnownCable(const QString& number, const QString& location,
                                     const QString& owner, const QUuid& cableUuid)
{
    m_serializer.addKnownCable(number, location, owner, cableUuid);
}

void KelImportSession::addKnownStation(const QString& name, const QString& description,
                                       const QUuid& stationUuid)
{
    m_serializer.addKnownStation(name, description, stationUuid);
}

void KelImportSession::addKnownSegmentDescription(const QString& name, double velocity,
                                                  const QUuid& isolationUuid,
                                                  const QUuid& descriptionUuid)
{
    m_serializer.addKnownSegmentDescription(name, velocity, isolationUuid, descriptionUuid);
}

void KelImportSession::setKnownSegmentDescriptionNames(const QStringList& names)
{
    m_serializer.setTranslatableNames(names);
}

void KelImportSession::prepareRead()
{
    // Without a source nothing is read, and what the tree holds stays to be shown.
    if (!m_exchangeNode || sourcePath().isEmpty() || sourcePath() == m_readPath)
        return;
    m_readPath = sourcePath();
    m_exchangeNode = QSharedPointer<DataExchangeNode>::create();
    m_serializer.clearReadTables();
    // A second reader of the same path returned above and shares the tree. On a second document
    // this goes from 1 to 2, and KelTaskReader, which stored 1, clears its index.
    ++m_readGeneration;
}
