// The parameter viewer following the task controller's current measurement: row colours over
// time, the wildcard filter typed into its field, the value formatting and the scope column.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"
#include "ui/kit/label.h"
#include "ui/kit/tableview.h"
#include "ui/measurement/measurementparameterdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>

namespace {
using Dialog = MeasurementParameterDialog;
const ManagedDeviceUuid Device(QUuid(QStringLiteral("{8a1c0000-0000-4000-8000-0000000000d4}")));

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

void setParameter(Measurement* measurement, int id, int semantic, const QString& name,
                  const QVariant& value, const QString& unit = QString())
{
    ParameterInfo info;
    info.id = id;
    info.semantic = semantic;
    info.name = name;
    info.description = name + QStringLiteral(" of the fixture");
    info.baseunit = unit;
    ParameterHelper::addOrSetParameter(measurement, info, Device, value);
}

int rowNamed(const QStandardItemModel* model, const QString& name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, Dialog::ColumnName)->text() == name)
            return row;
    }
    return -1;
}

QString cell(const QStandardItemModel* model, const QString& name, int column)
{
    const int row = rowNamed(model, name);
    return row < 0 ? QString() : model->item(row, column)->text();
}

QColor rowColor(const QStandardItemModel* model, const QString& name)
{
    const int row = rowNamed(model, name);
    return row < 0 ? QColor() : model->item(row, Dialog::ColumnValue)->background().color();
}

QStringList shownNames(const QSortFilterProxyModel* proxy)
{
    QStringList names;
    for (int row = 0; row < proxy->rowCount(); ++row)
        names << proxy->index(row, Dialog::ColumnName).data().toString();
    names.sort();
    return names;
}
} // namespace

class TestMeasurementParameterDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void highlightColours();
    void filterAndFormatting();
    void selectionShowsCellAsPlainText();

private:
    Measurement* newMeasurement();
    QUuid m_cableId;
};

void TestMeasurementParameterDialog::initTestCase()
{
    Cable* cable = GuiTest::buildCable();
    QVERIFY(cable);
    m_cableId = cable->id();
}

Measurement* TestMeasurementParameterDialog::newMeasurement()
{
    GuiTest::TaskSpec spec;
    spec.cableId = m_cableId;
    if (!GuiTest::buildTask(spec))
        return nullptr;
    controller()->newMeasurement(7);
    return controller()->currentMeasurement();
}

void TestMeasurementParameterDialog::highlightColours()
{
    Dialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Parameter Viewer"));
    Measurement* measurement = newMeasurement();
    QVERIFY(measurement);
    QStandardItemModel* model = dialog.parameterModel();
    const QColor green(QStringLiteral("lightgreen"));
    const QColor yellow(QStringLiteral("yellow"));

    QElapsedTimer sincePrevious;
    setParameter(measurement, 501, 900, QStringLiteral("Ticker"), 1.0);
    sincePrevious.start();
    QTRY_COMPARE(rowColor(model, QStringLiteral("Ticker")), green);

    // Changing every half second keeps it green beyond the 2 s of a single change.
    QElapsedTimer elapsed;
    elapsed.start();
    bool keptPace = true;
    int checked = 0;
    for (int value = 2; elapsed.elapsed() < 3000; ++value) {
        const qint64 gap = sincePrevious.elapsed();
        setParameter(measurement, 501, 900, QStringLiteral("Ticker"), double(value));
        sincePrevious.start();
        QTRY_COMPARE(cell(model, QStringLiteral("Ticker"), Dialog::ColumnValue),
                     QString::number(value));
        // The dialog took the two changes at most this far apart. A machine that stalled past
        // the 2 s between them has rightly ended the highlight (white, then yellow on this
        // change), and the row keeps that colour while the changes go on.
        keptPace = keptPace && gap + sincePrevious.elapsed() < 1800;
        if (keptPace) {
            QCOMPARE(rowColor(model, QStringLiteral("Ticker")), green);
            ++checked;
        }
        QTest::qWait(500);
    }
    QVERIFY(checked > 0);
    // White two seconds after the last change, yellow on the next.
    QTRY_COMPARE_WITH_TIMEOUT(rowColor(model, QStringLiteral("Ticker")), QColor(Qt::white), 4000);
    setParameter(measurement, 501, 900, QStringLiteral("Ticker"), 100.0);
    QTRY_COMPARE(rowColor(model, QStringLiteral("Ticker")), yellow);

    // A new measurement drops every highlight and lists its own parameters.
    Measurement* next = newMeasurement();
    QVERIFY(next);
    QTRY_COMPARE(rowNamed(model, QStringLiteral("Ticker")), -1);
}

void TestMeasurementParameterDialog::filterAndFormatting()
{
    Dialog dialog;
    dialog.show();
    Measurement* measurement = newMeasurement();
    QVERIFY(measurement);
    setParameter(measurement, 601, 901, QStringLiteral("Test Voltage"), 12000.0,
                 QStringLiteral("V"));
    setParameter(measurement, 602, 902, QStringLiteral("Frequency"), 0.1, QStringLiteral("Hz"));
    setParameter(measurement, 603, 903, QStringLiteral("Firmware"), QStringLiteral("VOLTA 2"),
                 QStringLiteral("x"));
    ParameterHelper::addCableVelocity(measurement, 1, 166000000.0);
    QStandardItemModel* model = dialog.parameterModel();
    QTRY_COMPARE(cell(model, QStringLiteral("Firmware"), Dialog::ColumnValue),
                 QStringLiteral("VOLTA 2"));
    // A row is listed as soon as its parameter is; it reads "no value" without a unit until the
    // value itself has come from the worker.
    QTRY_COMPARE(cell(model, QStringLiteral("Test Voltage"), Dialog::ColumnValue),
                 QStringLiteral("12"));

    // Numbers get their prefixed unit, text keeps the record's base unit.
    QCOMPARE(cell(model, QStringLiteral("Test Voltage"), Dialog::ColumnUnit), QStringLiteral("kV"));
    QCOMPARE(cell(model, QStringLiteral("Firmware"), Dialog::ColumnUnit), QStringLiteral("x"));
    QCOMPARE(cell(model, QStringLiteral("Test Voltage"), Dialog::ColumnContext),
             QStringLiteral("Device"));
    // The velocity is stored whole and listed as half of it. It was added last: the list
    // shows it once the dialog has taken that change too.
    const auto velocityRow = [&] {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QStandardItem* item = model->item(row, Dialog::ColumnSemantic);
            if (item && item->text() == QStringLiteral("10"))
                return row;
        }
        return -1;
    };
    // The row comes first and its value with the next update of the list.
    const auto velocityCell = [&](int column) {
        const int row = velocityRow();
        const QStandardItem* item = row >= 0 ? model->item(row, column) : nullptr;
        return item ? item->text() : QString();
    };
    QTRY_COMPARE(velocityCell(Dialog::ColumnValue), QStringLiteral("83"));
    QCOMPARE(velocityCell(Dialog::ColumnUnit), QStringLiteral("m/µs"));

    // "*volt*" matches "Test Voltage" by name and "Firmware" by its value, whatever the case.
    auto* filter = dialog.findChild<QLineEdit*>(QStringLiteral("filterLineEdit"));
    QVERIFY(filter);
    QTest::keyClicks(filter, QStringLiteral("*volt*"));
    QCOMPARE(shownNames(dialog.proxyModel()),
             (QStringList{QStringLiteral("Firmware"), QStringLiteral("Test Voltage")}));
    filter->clear();
    QCOMPARE(dialog.proxyModel()->rowCount(), model->rowCount());
}

void TestMeasurementParameterDialog::selectionShowsCellAsPlainText()
{
    Dialog dialog;
    dialog.show();
    Measurement* measurement = newMeasurement();
    QVERIFY(measurement);
    setParameter(measurement, 701, 904, QStringLiteral("<b>Markup</b>"), 1.0);
    QStandardItemModel* model = dialog.parameterModel();
    QTRY_VERIFY(rowNamed(model, QStringLiteral("<b>Markup</b>")) >= 0);
    auto* table = dialog.findChild<TableView*>(QStringLiteral("tableView"));
    auto* label = dialog.findChild<Label*>(QStringLiteral("label"));
    const int row = dialog.proxyModel()
                        ->mapFromSource(model->index(
                            rowNamed(model, QStringLiteral("<b>Markup</b>")), Dialog::ColumnName))
                        .row();
    table->setCurrentIndex(dialog.proxyModel()->index(row, Dialog::ColumnName));
    QCOMPARE(label->text(), QStringLiteral("<b>Markup</b>"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

CORVANE_GUI_TEST_MAIN(TestMeasurementParameterDialog)
#include "tst_measurementparameterdialog.moc"
