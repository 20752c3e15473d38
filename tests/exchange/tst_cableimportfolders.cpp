// The importer's cable step on a folder the program's own exchange plugin wrote: four stored
// cables are exported through the built plugin as the export wizard does, then the program's
// cables are changed so that the folder holds one identical cable, one whose segments have other
// ids, one of another structure and one the program no longer knows. The import through the same
// plugin references, re-synchronises, offers for replacement and stages them, and accepting the
// operator's choices stores the source's structure and ids.

#include "../reports/fixtures/reportfixture.h"
#include "filedialoganswer.h"
#include "importtestsupport.h"

#include "cables/cablebuilder.h"
#include "cables/segment.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "ui/kit/pushbutton.h"

#include <QSignalSpy>
#include <QVBoxLayout>

using namespace ReportFixture;

namespace {

constexpr int EndMs = 60000;

CableManager* cables()
{
    return core()->cableManager();
}

QString pluginFolder()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange");
}

QSet<QUuid> idsOf(const QSignalSpy& spy)
{
    QSet<QUuid> ids;
    for (const QList<QVariant>& call : spy)
        ids.insert(call.first().toUuid());
    return ids;
}

// The segment ids of every phase, in position order.
QList<QList<QUuid>> layoutOf(const Cable* cable)
{
    QList<QList<QUuid>> phases;
    for (unsigned int phase = 0; phase < 3; ++phase)
        phases << cable->segmentsOfPhase(phase);
    return phases;
}

} // namespace

class TestCableImportFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportedCablesAreClassifiedAndStored();

private:
    bool exportCables(const QList<QUuid>& ids);

    QTemporaryDir m_stick;
};

void TestCableImportFolders::initTestCase()
{
    QVERIFY(m_stick.isValid());
    QVERIFY(startCore());
}

bool TestCableImportFolders::exportCables(const QList<QUuid>& ids)
{
    DataExchangeManager manager(pluginFolder(), nullptr);
    if (!manager.initialize())
        return false;
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    DataExporter exporter;
    if (!manager.prepareExport(&exporter, &page) || !exporter.session())
        return false;
    exporter.session()->createConfigurationWidget(layout);
    page.show();
    {
        FileDialogAnswer answer(m_stick.path(), QStringLiteral("x"), 20000);
        auto* browse = page.findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
        if (!browse)
            return false;
        QTest::mouseClick(browse, Qt::LeftButton);
    }
    if (!exporter.session()->isValid())
        return false;
    for (const QUuid& id : ids)
        exporter.context()->addCable(id);
    QSignalSpy finished(&exporter, &DataExporter::exportFinished);
    exporter.start();
    return QTest::qWaitFor([&] { return !finished.isEmpty(); }, EndMs) &&
           finished.first().first().toBool() &&
           QFileInfo::exists(m_stick.filePath(QStringLiteral("data.keld")));
}

void TestCableImportFolders::exportedCablesAreClassifiedAndStored()
{
    QList<Cable*> made;
    for (int i = 0; i < 4; ++i) {
        const QUuid a = storeStation(QStringLiteral("Mill %1").arg(i), Qt::red);
        const QUuid b = storeStation(QStringLiteral("Weir %1").arg(i), Qt::blue);
        Cable* cable = storeCable(a, b);
        QVERIFY(cable);
        made << cable;
    }
    const QUuid same = made.at(0)->id();
    const QUuid renamed = made.at(1)->id();
    const QUuid other = made.at(2)->id();
    const QUuid unknown = made.at(3)->id();
    QVERIFY(made.at(3)->comment().isEmpty());
    const QList<QList<QUuid>> sameLayout = layoutOf(made.at(0));
    const QList<QList<QUuid>> exportedLayout = layoutOf(made.at(1));
    const QList<QList<QUuid>> otherLayout = layoutOf(made.at(2));
    const double otherLength = made.at(2)->phaseLength(0);
    QVERIFY(exportCables({same, renamed, other, unknown}));

    // The program's side moves on: other segment ids; a longer section and a section under
    // another id; a cable removed.
    for (Segment* segment : made.at(1)->allSegments())
        segment->setEntityId(QUuid::createUuid());
    QVERIFY(made.at(1)->save());
    QVERIFY(CableBuilder::setSegmentLength(made.at(2), 250.0, otherLayout.at(0).first()));
    made.at(2)->segment(otherLayout.at(1).first())->setEntityId(QUuid::createUuid());
    QVERIFY(made.at(2)->save());
    QVERIFY(cables()->removeCable(unknown));
    cables()->reload();
    QVERIFY(cables()->cable(renamed));
    QVERIFY(layoutOf(cables()->cable(renamed)) != exportedLayout);
    QVERIFY(cables()->cable(other)->phaseLength(0) != otherLength);
    const QMap<QString, QStringList> before = ImportTest::tableRows();

    DataExchangeManager manager(pluginFolder(), nullptr);
    QVERIFY(manager.initialize());
    DataExchangePluginInterface* plugin =
        manager.plugin(GlobalConfiguration::defaultExchangeFormatUuid());
    QVERIFY(plugin);
    QObject wizard;
    ImportContext* context = manager.createImportContext(plugin, nullptr);
    QVERIFY(context && context->session && context->cableReader);
    context->session->setParent(&wizard);
    DataImporter importer;
    importer.setContext(context);
    context->session->setSourcePath(m_stick.filePath(QStringLiteral("data.keld")));
    QVERIFY(context->cableReader->load());
    QVERIFY2(importer.validateImport(true, false), qPrintable(importer.statusMessage()));

    QSignalSpy referenced(&importer, &DataImporter::cableReferenced);
    QSignalSpy imported(&importer, &DataImporter::cableImported);
    QSignalSpy replace(&importer, &DataImporter::cableReplaceNeeded);
    QVERIFY(importer.prepareCableImport());
    QCOMPARE(idsOf(referenced), (QSet<QUuid>{same, renamed}));
    QCOMPARE(context->resyncedCables, QSet<QUuid>{renamed});
    QCOMPARE(idsOf(replace), QSet<QUuid>{other});
    QCOMPARE(idsOf(imported), QSet<QUuid>{unknown});
    // The comparison copy holds the source's length; the local cable keeps its own.
    const Cable* temporary = cables()->temporaryCable(other);
    QVERIFY(temporary);
    QCOMPARE(temporary->phaseLength(0), otherLength);
    QVERIFY(cables()->cable(other)->phaseLength(0) != otherLength);
    const Cable* staged = cables()->cable(unknown);
    QVERIFY(staged && !staged->isStored());
    QCOMPARE(staged->comment(), importer.importNote());
    QVERIFY(staged->comment().startsWith(QStringLiteral("Imported via ") + plugin->name() +
                                         QStringLiteral(" on ")));
    // Nothing is stored before accept.
    QCOMPARE(ImportTest::tableRows(), before);

    QVERIFY(importer.applyCableChoices({unknown}, {other}));
    QVERIFY(cables()->temporaryCables().isEmpty());
    // The replaced cable's segments the source shares keep their ids: the longer one is
    // modified, the others stay as stored, and the renamed one comes back new.
    const Cable* replaced = cables()->cable(other);
    QCOMPARE(layoutOf(replaced), otherLayout);
    for (const Segment* segment : replaced->allSegments()) {
        const QUuid id = segment->id();
        QCOMPARE(segment->entity().isModified(), id == otherLayout.at(0).first());
        QCOMPARE(segment->entity().isNew(), id == otherLayout.at(1).first());
    }
    QVERIFY(importer.acceptImport());
    // Stored: the re-synchronised cable under the source's segment ids, the replaced one with
    // the source's structure over its old rows, the new one with its note.
    QCOMPARE(layoutOf(cables()->cable(renamed)), exportedLayout);
    QCOMPARE(layoutOf(cables()->cable(other)), otherLayout);
    QCOMPARE(cables()->cable(other)->phaseLength(0), otherLength);
    QVERIFY(cables()->cable(unknown) && cables()->cable(unknown)->isStored());
    QCOMPARE(cables()->cable(unknown)->comment(), importer.importNote());
    QCOMPARE(layoutOf(cables()->cable(same)), sameLayout);
    const QMap<QString, QStringList> after = ImportTest::tableRows();
    QCOMPARE(after.value("cables").size(), before.value("cables").size() + 1);
    QCOMPARE(after.value("segments").size(), before.value("segments").size() + 9);
}

REPORT_TEST_MAIN(TestCableImportFolders)
#include "tst_cableimportfolders.moc"
