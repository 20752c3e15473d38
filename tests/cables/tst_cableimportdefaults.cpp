// Importing segments into a program whose cable manager has no catalogue at all: neither a
// matching type nor a default one.

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "db/cableentity.h"
#include "exchange/cablenode.h"
#include "exchange/segmentnode.h"

#include <QtTest>

namespace {

// The list is a static inside a function so that the message handler below can reach it. A lambda
// converts to the plain function pointer Qt expects only if it captures nothing.
QStringList& lines()
{
    static QStringList collected;
    return collected;
}

} // namespace

class TestCableImportDefaults : public QObject
{
    Q_OBJECT

private slots:
    void withoutCatalogue();
};

void TestCableImportDefaults::withoutCatalogue()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    QVERIFY(cables->segmentDescriptions().isEmpty());
    SegmentRecord record;
    record.uuid = QUuid::createUuid();
    record.length = 40;
    record.descriptionalText = QStringLiteral("XLPE 240");
    const auto node = QSharedPointer<SegmentNode>::create(record);

    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    Cable* cable = cables->registerCable(entity);
    QVERIFY(cable);
    CableNode cableNode;
    cableNode.addSegment(node);

    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            lines() << QString::number(type) + QLatin1Char(' ') + text;
        });
    // Both calls run while the handler is installed, so their messages land in lines().
    const QUuid id = CableBuilder::defaultDescriptionId(*node);
    const bool built = CableBuilder::buildSegments(cable, cableNode, 0);
    // The handler goes back before the checks, because a failing check returns from the method at
    // once and would leave it installed.
    qInstallMessageHandler(previous);

    QCOMPARE(id, QUuid());
    QVERIFY(!built);
    QVERIFY(cable->segments().isEmpty());
    // The handler puts the numeric type first, so the entry sought is "2 [CableBuilder]: Default
    // cable segment not found!". contains() compares whole entries, so the text and the severity
    // must both match exactly.
    QVERIFY2(lines().contains(QString::number(QtCriticalMsg) +
                              " [CableBuilder]: Default cable segment not found!"),
             qPrintable(lines().join('\n')));
}

QTEST_MAIN(TestCableImportDefaults)
#include "tst_cableimportdefaults.moc"
