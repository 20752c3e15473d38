// The list view model base: rows by id, writes of differing values only, the sort role, column
// registry and the row-count signals.

#include "cables/viewmodels/abstractlistviewmodel.h"

#include <QSignalSpy>
#include <QStandardItem>
#include <QtTest>

namespace {

// Drives a row-keyed item model through a two-column subclass and checks which data lands in its
// items and which signals fire. Each case builds its own model, so no rows pass from one case to
// the next. Rows go in through updateRow() as lists of {column, value, role, sort value} and are
// read back by position or by id. Where earlier writes would blur a count, the spy is attached
// after them.
class TwoColumns : public AbstractListViewModel
{
public:
    TwoColumns()
    {
        setColumnCount(2);
        // Keys 10 and 11 differ from the positions 0 and 1, so mixing up key and position would
        // show.
        setColumn(10, 0);
        setColumn(11, 1);
    }
};

} // namespace

class TestAbstractListViewModel : public QObject
{
    Q_OBJECT

private slots:
    void newRowCarriesItsIdInEveryItem()
    {
        TwoColumns model;
        QSignalSpy counts(&model, &AbstractListViewModel::rowCountChanged);
        QSignalSpy notEmpty(&model, &AbstractListViewModel::isNotEmptyChanged);
        const QUuid id = QUuid::createUuid();
        // An empty value list still creates the row; its items then hold the id but no text.
        model.updateRow(id, {});
        QCOMPARE(model.rowCount(), 1);
        for (int column : {0, 1}) {
            QCOMPARE(model.item(0, column)->data(AbstractListViewModel::RowIdRole).toUuid(), id);
            QVERIFY(!model.item(0, column)->data(Qt::DisplayRole).isValid());
        }
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts.first().at(0).toInt(), 1);
        QCOMPARE(notEmpty.first().at(0).toBool(), true);
        // 258 is Qt::UserRole (256) + 2.
        QCOMPARE(model.sortRole(), 258);
        QVERIFY(model.indexById(id, 1).isValid());
        // Column 2 lies just past the last column, so even a known id gives an invalid index.
        QVERIFY(!model.indexById(id, 2).isValid());
        QVERIFY(!model.indexById(QUuid::createUuid(), 0).isValid());
    }

    void onlyDifferingValuesAreWritten()
    {
        TwoColumns model;
        model.updateRow(7u, {{0, QStringLiteral("a"), Qt::DisplayRole, QVariant()}});
        QSignalSpy changed(&model, &QStandardItemModel::itemChanged);
        model.updateRow(7u, {{0, QStringLiteral("a"), Qt::DisplayRole, QVariant()}});
        QCOMPARE(changed.count(), 0);
        // The number and its QUuid form address the same row.
        model.updateRow(AbstractListViewModel::rowId(7),
                        {{0, QStringLiteral("b"), Qt::DisplayRole, 2},
                         {1, 5, Qt::UserRole, QVariant()},
                         {4, 1, Qt::DisplayRole, QVariant()}});
        QCOMPARE(model.rowCount(), 1);
        // Two cells change, but one of them gets a text and a sort value and may signal for both,
        // hence a lower limit.
        QVERIFY(changed.count() >= 2);
        QCOMPARE(model.item(0, 0)->data(AbstractListViewModel::SortRole).toInt(), 2);
        // The value went to Qt::UserRole without a sort value, so none was stored.
        QVERIFY(!model.item(0, 1)->data(AbstractListViewModel::SortRole).isValid());
        model.updateRow(7u, {{0, QStringLiteral("c"), Qt::DisplayRole, QVariant()}});
        // A display text written without a sort value becomes the sort value itself and replaces
        // the earlier 2.
        QCOMPARE(model.item(0, 0)->data(AbstractListViewModel::SortRole).toString(),
                 QStringLiteral("c"));
    }

    void removeAndClear()
    {
        TwoColumns model;
        const QUuid a = QUuid::createUuid();
        model.updateRow(a, {});
        model.updateRow(1u, {});
        model.updateRow(2u, {});
        model.removeRowById(a);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!model.indexById(a, 0).isValid());
        // Removing an id that is already gone changes nothing.
        model.removeRowById(a);
        QCOMPARE(model.rowCount(), 2);

        QSignalSpy counts(&model, &AbstractListViewModel::rowCountChanged);
        QSignalSpy empty(&model, &AbstractListViewModel::isEmptyChanged);
        QSignalSpy notEmpty(&model, &AbstractListViewModel::isNotEmptyChanged);
        model.clearRows();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(counts.last().at(0).toInt(), 0);
        QCOMPARE(empty.last().at(0).toBool(), true);
        QCOMPARE(notEmpty.last().at(0).toBool(), false);
        model.updateRow(1u, {});
        QCOMPARE(model.rowCount(), 1);
    }

    void numberAndUuidAddressOneRow()
    {
        TwoColumns model;
        model.updateRow(42u, {{0, QStringLiteral("n"), Qt::DisplayRole, QVariant()}});
        // 42 is 0x2a: the number fills the first field of the QUuid and the rest stays zero.
        const QUuid id(QStringLiteral("{0000002a-0000-0000-0000-000000000000}"));
        model.updateRow(id, {{1, QStringLiteral("u"), Qt::DisplayRole, QVariant()}});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.indexById(id, 0).data().toString(), QStringLiteral("n"));
        QCOMPARE(model.item(0, 1)->text(), QStringLiteral("u"));
    }

    void columnRegistry()
    {
        TwoColumns model;
        QCOMPARE(model.column(11), 1);
        // An unregistered key gives -1, which is no valid column.
        QCOMPARE(model.column(99), -1);
        QTest::ignoreMessage(QtWarningMsg,
                             "[AbstractListViewModel]: CableListColumn 11 already defined. "
                             "Overwriting!");
        // The later registration wins, so keys 10 and 11 now both lead to column 0.
        model.setColumn(11, 0);
        QCOMPARE(model.column(11), 0);
    }
};

QTEST_GUILESS_MAIN(TestAbstractListViewModel)
#include "tst_abstractlistviewmodel.moc"
