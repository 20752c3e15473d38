/*
 * Shows the device's parameters as a tree grouped by section, next to buttons for the connection,
 * parametrizing and the log. The tree is built once in the constructor; after that, status changes
 * rewrite and recolour single value cells, found by id through a shared map. An edit takes the
 * opposite path: a double click while the device is parametrizing makes the row editable, the
 * changed text is converted to the type of the current value, and the result goes to the device. A
 * connected flag, set by the connect and disconnect slots, decides what the buttons request.
 */
#include "pages/corvanedebugwidget.h"

#include "common/pagecontrols.h"
#include "common/parameterhandler.h"
#include "data/parameterinfo.h"
#include "device/corvane.h"
#include "device/corvaneparameters.h"
#include "ui_corvanedebugwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHeaderView>
#include <QSignalBlocker>
#include <qxtlogger.h>

#include <algorithm>

namespace {

const char Tag[] = "[KEL.DebugDialog]:";

// The values are tree column indexes and must match the order of the strings given to each row in
// buildParameterTree.
enum Column
{
    IdColumn = 0,
    NameColumn = 1,
    ValueColumn = 2,
    ColumnCount = 4,
};

void paintRow(QTreeWidgetItem* item, const QColor& background)
{
    // The value stays dark on the light state colours, whatever the theme.
    item->setBackground(ValueColumn, background);
    item->setForeground(ValueColumn, QColor(Qt::black));
}

} // namespace

CorvaneDebugWidget::CorvaneDebugWidget(Corvane* device, ParameterHandler* parameterHandler,
                                       QWidget* parent)
    : CorvaneBaseWidget(parameterHandler, parent)
    , form(new Ui::CorvaneDebugWidget)
    , device(device)
{
    // Must run first, since it creates the widgets used below. It also connects the
    // on_<widget>_<signal> slots by name, so renaming a slot or its widget drops the connection
    // without a compile error.
    form->setupUi(this);
    // Id and name as wide as they need, the value in the rest of the row.
    QHeaderView* header = form->treeParameters->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(IdColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    // The fourth column carries nothing; shown, it would still take the header's minimum
    // section width from the value, enough to cut "false" at a large font.
    form->treeParameters->setColumnHidden(3, true);
    // Without a device the tree stays empty, and the slots that need one test the pointer
    // themselves.
    if (device) {
        buildParameterTree();
        connect(device, &QObject::destroyed, this, &CorvaneDebugWidget::onDeviceGone);
    }
}

CorvaneDebugWidget::~CorvaneDebugWidget() = default;

void CorvaneDebugWidget::buildParameterTree()
{
    auto* general = new QTreeWidgetItem(QStringList{tr("General")});
    QList<QTreeWidgetItem*> groups{general};
    QTreeWidgetItem* group = general;
    // The registry's ids are the parameter table's, hidden ones included; the tree shows them
    // in ascending order.
    QList<int> ids;
    for (const CorvaneParameters::Row& entry : CorvaneParameters::rows)
        ids.append(entry.id);
    std::sort(ids.begin(), ids.end());
    // Grouping rests on the ascending order: a row goes under the last group row before it. With
    // groups 100 and 200, for instance, 150 lands under 100 and 201 under 200; an id below the
    // first group lands under "General".
    for (int id : qAsConst(ids)) {
        ParameterInfo info;
        // An id the device has no information for gets no row, so later status changes for it find
        // nothing in the map.
        if (!device->parameterInfo(id, info))
            continue;
        auto* row = new QTreeWidgetItem(QStringList{
            QString::number(id), info.name, parameterValueText(device->parameterValue(id))});
        // Tree items are editable by default. The flag is taken away here and given back only by a
        // double click during parametrizing.
        row->setFlags(row->flags() & ~Qt::ItemIsEditable);
        rows.insert(id, row);
        if (info.semantic == CorvaneParameters::GroupSemantic) {
            groups.append(row);
            group = row;
        } else {
            group->addChild(row);
        }
    }
    // Keeps the tree from emitting signals to the slots below while it is filled. The insertion
    // hands the groups and their children over to the tree.
    const QSignalBlocker blocker(form->treeParameters);
    form->treeParameters->insertTopLevelItems(0, groups);
}

// Runs from QObject::destroyed, when the derived part of the device is already destructed, so it
// touches the form and the flag but calls nothing on the device.
void CorvaneDebugWidget::onDeviceGone()
{
    // Nobody is left to answer a request: the buttons that would send one are switched off, the
    // tree and the log stay for reading.
    connected = false;
    form->lblConnectionState->setText(notConnectedText);
    form->btnOpen->setEnabled(false);
    form->widgetConnectedActions->setEnabled(false);
}

void CorvaneDebugWidget::updateParametrizingText()
{
    // The label names what the next click will do, so it reads "Disable" while parametrizing runs.
    form->btnParametrizing->setText(connected && device && device->isParametrizing()
                                        ? QStringLiteral("Disable Parametrizing")
                                        : QStringLiteral("Enable Parametrizing"));
}

void CorvaneDebugWidget::onDeviceConnected()
{
    form->btnOpen->setText(tr("Disconnect"));
    form->btnOpen->setEnabled(device);
    connected = true;
    form->lblConnectionState->setText(connectedText);
    form->widgetConnectedActions->setEnabled(device);
    // Refreshing stays locked while the device is parametrizing, the same rule the parametrizing
    // button applies.
    if (device)
        form->btnRefreshParameters->setEnabled(!device->isParametrizing());
    updateParametrizingText();
}

void CorvaneDebugWidget::onDeviceDisconnected(int)
{
    form->btnOpen->setText(tr("Connect"));
    form->btnOpen->setEnabled(device);
    connected = false;
    form->lblConnectionState->setText(notConnectedText);
    form->widgetConnectedActions->setEnabled(false);
    form->btnParametrizing->setText(QStringLiteral("Enable Parametrizing"));
}

void CorvaneDebugWidget::on_btnOpen_clicked()
{
    if (!device)
        return;
    // Enabled again by the device's answer, so that a second click sends no second request.
    form->btnOpen->setEnabled(false);
    if (connected)
        emit disconnectDevice();
    else
        emit connectDevice();
}

void CorvaneDebugWidget::on_btnParametrizing_clicked()
{
    if (connected && device) {
        if (device->isParametrizing()) {
            device->endParametrizing(false);
            form->btnRefreshParameters->setEnabled(true);
        } else {
            device->beginParametrizing();
            form->btnRefreshParameters->setEnabled(false);
        }
    }
    // Asks the device for its state after the call instead of assuming the switch worked. Without
    // a connection the click ends up here and only resets the label.
    updateParametrizingText();
}

void CorvaneDebugWidget::on_btnRefreshParameters_clicked()
{
    if (device)
        device->refreshAllParameters(true);
}

void CorvaneDebugWidget::on_btnReadLog_clicked()
{
    if (device)
        emit readLogFile();
}

void CorvaneDebugWidget::on_btnClearLog_clicked()
{
    form->textLog->clear();
}

void CorvaneDebugWidget::on_btnCopyLog_clicked()
{
    QApplication::clipboard()->setText(form->textLog->toPlainText());
}

void CorvaneDebugWidget::appendLog(const QString& text)
{
    form->textLog->appendPlainText(timedLogLine(text));
}

void CorvaneDebugWidget::onInspectEvent(int event, const QVariantHash& hash)
{
    QString message;
    QString socketState;
    // An event that yields no message leaves both the log and the socket label as they are.
    if (!inspectEventMessage(event, hash, &message, &socketState))
        return;
    if (event == 3)
        form->lblSocketState->setText(socketState);
    appendLog(message);
}

void CorvaneDebugWidget::onParameterStatusChanged(int parameterId, int status)
{
    QTreeWidgetItem* row = rows.value(parameterId);
    if (!row || !parameterHandler)
        return;
    // States 1 and 2 show the new value, still pending, in yellow. States 3, -1 and -100 fall back
    // to the stored value in red, and any other state shows the stored value in white.
    switch (status) {
    case 1:
    case 2:
        row->setText(ValueColumn, parameterValueText(parameterHandler->newValue(parameterId)));
        paintRow(row, Qt::yellow);
        break;
    case 3:
    case -1:
    case -100:
        row->setText(ValueColumn, parameterValueText(parameterHandler->value(parameterId)));
        paintRow(row, Qt::red);
        break;
    default:
        row->setText(ValueColumn, parameterValueText(parameterHandler->value(parameterId)));
        paintRow(row, Qt::white);
        break;
    }
}

void CorvaneDebugWidget::on_treeParameters_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (!item || !device || !device->isParametrizing())
        return;
    ParameterInfo info;
    if (!device->parameterInfo(item->text(IdColumn).toInt(), info))
        return;
    qDebug().noquote() << Tag << "clicked item" << item->text(IdColumn) << item->text(NameColumn)
                       << item->text(ValueColumn);
    // Qt emits the double click before it tries to open an editor, so the flag set here can take
    // effect for the same click. The flag covers the whole row, hence the column test here and
    // again in the change slot.
    if (info.semantic != CorvaneParameters::GroupSemantic && column == ValueColumn)
        item->setFlags(item->flags() | Qt::ItemIsEditable);
}

// Withdraws the edit permission as soon as another row becomes current, so each edit needs its own
// double click.
void CorvaneDebugWidget::on_treeParameters_currentItemChanged(QTreeWidgetItem*,
                                                              QTreeWidgetItem* previous)
{
    if (!previous)
        return;
    qDebug().noquote() << Tag << "flags before" << int(previous->flags());
    previous->setFlags(previous->flags() & ~Qt::ItemIsEditable);
    qDebug().noquote() << Tag << "flags after" << int(previous->flags());
}

void CorvaneDebugWidget::on_treeParameters_itemChanged(QTreeWidgetItem* item, int column)
{
    // Setting a text or colour from code emits this signal too. On a row without the editable flag
    // such updates stop here and are not sent back to the device.
    if (!item || column != ValueColumn || !(item->flags() & Qt::ItemIsEditable) || !device)
        return;
    const QString edited = item->text(ValueColumn);
    qDebug().noquote() << Tag << "changed item" << column << item->text(IdColumn)
                       << item->text(NameColumn) << edited;
    const int parameterId = item->text(IdColumn).toInt();
    const QVariant current = device->parameterValue(parameterId);

    if (current.type() == QVariant::List) {
        const QVariantList old = current.toList();
        if (old.isEmpty()) {
            qDebug().noquote() << Tag << "invalid list length" << old.size();
            return;
        }
        const QStringList parts = edited.split(QLatin1Char(','));
        // The length of a list is fixed by the current value: for three elements "1, 2, 3" passes
        // and "1, 2" is refused. Empty parts count, so "1,,3" passes this test, but its middle
        // part then fails to convert to a number.
        if (parts.size() != old.size()) {
            qDebug().noquote() << Tag << "invalid list length (old" << old.size() << "new"
                               << parts.size() << ")";
            return;
        }
        // One part that does not convert refuses the whole edit: a typo must not reach the
        // device as a 0.
        const int type = old.first().userType();
        QVariantList values;
        for (const QString& part : parts) {
            // Trimming allows blanks after the commas.
            QVariant element(part.trimmed());
            if (!element.convert(type)) {
                qxtLog->warning(Tag, "unable to convert datatype");
                return;
            }
            values.append(element);
        }
        qDebug().noquote() << Tag << old;
        qDebug().noquote() << Tag << values;
        device->setParameterValue(parameterId, values);
        return;
    }

    QVariant converted(edited);
    // An invalid current value gives no target type, so the edit is refused. For an int, "12" is
    // sent as 12, while "abc" is only logged.
    if (!current.isValid() || !converted.convert(current.userType())) {
        qxtLog->warning(Tag, "unable to convert datatype");
        return;
    }
    device->setParameterValue(parameterId, converted);
}
