/*
 * Builds one tree row per parameter of the device, repaints rows as statuses arrive and turns an
 * edited value cell into a parameter write. The constructor builds the tree first, which fills the
 * map from id to row; both status slots then go through that map. Rows are repainted with the
 * tree's signals blocked, so the edit slot sees what the user typed and not the page's own
 * updates. An edit is converted to the type of the stored value before it is written. Connection
 * slots and the loss of the device just switch buttons and labels.
 */
#include "pages/corvanedebugwidget_v2.h"

#include "common/pagecontrols.h"
#include "common/parameterhandler.h"
#include "data/parameterinfo.h"
#include "device/corvane_v2.h"
#include "device/corvanecatalogue_v2.h"
#include "ui_corvanedebugwidget_v2.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSignalBlocker>
#include <qxtlogger.h>

namespace {

const char Tag[] = "[KEL.DebugDialog]:";

// ColumnCount includes a fourth column, index 3, that has no name here: the constructor sizes it
// and paintRow colours it along with the others.
enum Column
{
    IdColumn = 0,
    NameColumn = 1,
    ValueColumn = 2,
    ColumnCount = 4,
};

// Each colour set here makes the tree emit itemChanged, so the caller has to block the tree's
// signals first.
void paintRow(QTreeWidgetItem* item, const QColor& background)
{
    // The row's text stays dark on the light state colours, whatever the theme.
    for (int column = 0; column < ColumnCount; ++column) {
        item->setBackground(column, background);
        item->setForeground(column, QColor(Qt::black));
    }
}

} // namespace

CorvaneDebugWidget_v2::CorvaneDebugWidget_v2(Corvane_v2* device,
                                             QSharedPointer<ParameterHandler> userParameters,
                                             QSharedPointer<ParameterHandler> deviceParameters,
                                             QWidget* parent)
    : CorvaneBaseWidget_v2(std::move(userParameters), std::move(deviceParameters), parent)
    , m_ui(new Ui::CorvaneDebugWidget_v2)
    , m_device(device)
{
    // setupUi also connects the slots named on_<control>_<signal> to their controls by name.
    // Renaming a control or such a slot cuts the connection without a compile error.
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("CorvaneDebugWidget_v2"));
    // Id and name as wide as they need, the value in the rest, long values on several lines.
    QHeaderView* header = m_ui->treeParameters->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(IdColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    m_ui->treeParameters->setWordWrap(true);
    // Without a device the tree and the row map stay empty, and the rest of the page still works.
    if (m_device) {
        buildParameterTree();
        connect(m_device.data(), &QObject::destroyed, this, &CorvaneDebugWidget_v2::onDeviceGone);
    }
    refreshParameterViews();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// merely declares that class.
CorvaneDebugWidget_v2::~CorvaneDebugWidget_v2() = default;

QString CorvaneDebugWidget_v2::valueText(const QVariant& value)
{
    return parameterValueText(value);
}

void CorvaneDebugWidget_v2::buildParameterTree()
{
    QList<int> ids = m_device->registeredParameters();
    // The order decides the grouping: a row belongs to the last heading before it. With headings
    // 10 and 20, the ids 11 and 12 land under 10 and 21 under 20; ids below 10 stay under General.
    std::sort(ids.begin(), ids.end());

    auto* general = new QTreeWidgetItem(QStringList{QString(), tr("General")});
    QList<QTreeWidgetItem*> groups{general};
    QTreeWidgetItem* group = general;
    for (int id : qAsConst(ids)) {
        ParameterInfo info;
        // An id without a description gets no row, so its later statuses are ignored by updateRow.
        if (!m_device->parameterInfo(id, info))
            continue;
        const bool heading = info.semantic == CorvaneCatalogue_v2::GroupHeadingSemantic;
        // A group heading is in neither store: it has no value to show.
        auto* row = new QTreeWidgetItem(QStringList{
            QString::number(id), info.name, heading ? QString() : valueText(parameterValue(id))});
        m_rows.insert(id, row);
        if (heading) {
            // Headings become top-level items and are never nested in one another.
            groups.append(row);
            group = row;
        } else {
            group->addChild(row);
        }
    }
    const QSignalBlocker blocker(m_ui->treeParameters);
    // From here the tree owns the rows; m_rows just borrows the pointers.
    m_ui->treeParameters->insertTopLevelItems(0, groups);
}

void CorvaneDebugWidget_v2::onDeviceGone()
{
    // Nobody is left to answer a request: the buttons that would send one are switched off,
    // the tree and the log stay for reading.
    m_connected = false;
    m_ui->lblConnectionState->setText(notConnectedText());
    m_ui->btnOpen->setEnabled(false);
    m_ui->btnRefreshParameters->setEnabled(false);
    m_ui->widgetConnectedActions->setEnabled(false);
}

void CorvaneDebugWidget_v2::onDeviceConnected()
{
    m_ui->btnOpen->setText(tr("Disconnect"));
    // The pointer turns null with the device, so a connection call that comes late cannot switch
    // the button on again.
    m_ui->btnOpen->setEnabled(m_device);
    m_connected = true;
    m_ui->lblConnectionState->setText(connectedText());
    m_ui->widgetConnectedActions->setEnabled(m_device);
    m_ui->btnRefreshParameters->setEnabled(m_device);
}

void CorvaneDebugWidget_v2::onDeviceDisconnected(int)
{
    m_ui->btnOpen->setText(tr("Connect"));
    m_ui->btnOpen->setEnabled(m_device);
    m_connected = false;
    m_ui->lblConnectionState->setText(notConnectedText());
    m_ui->widgetConnectedActions->setEnabled(false);
    m_ui->btnRefreshParameters->setEnabled(false);
}

void CorvaneDebugWidget_v2::on_btnOpen_clicked()
{
    // Enabled again by the device's answer, so that a second click sends no second request.
    m_ui->btnOpen->setEnabled(false);
    if (m_connected)
        emit disconnectDevice();
    else
        emit connectDevice();
}

void CorvaneDebugWidget_v2::on_btnRefreshParameters_clicked()
{
    if (m_device)
        m_device->refreshAllParameters(true);
}

void CorvaneDebugWidget_v2::on_btnReadLog_clicked()
{
    emit readLogFile();
}

void CorvaneDebugWidget_v2::on_btnClearLog_clicked()
{
    m_ui->textLog->clear();
}

void CorvaneDebugWidget_v2::on_btnCopyLog_clicked()
{
    QApplication::clipboard()->setText(m_ui->textLog->toPlainText());
}

void CorvaneDebugWidget_v2::appendLog(const QString& text)
{
    m_ui->textLog->appendPlainText(timedLogLine(text));
}

void CorvaneDebugWidget_v2::onInspectEvent(int event, const QVariantHash& hash)
{
    QString message;
    QString socketState;
    // An event that yields no message is dropped whole, before the log or the socket label is
    // touched.
    if (!inspectEventMessage(event, hash, &message, &socketState))
        return;
    if (event == 3)
        m_ui->lblSocketState->setText(socketState);
    appendLog(message);
}

void CorvaneDebugWidget_v2::onUserParameterStatusChanged(int parameterId, int status)
{
    updateRow(parameterId, status);
}

void CorvaneDebugWidget_v2::onDeviceParameterStatusChanged(int parameterId, int status)
{
    updateRow(parameterId, status);
}

void CorvaneDebugWidget_v2::updateRow(int parameterId, int status)
{
    QTreeWidgetItem* row = m_rows.value(parameterId);
    if (!row)
        return;
    // Without the blocker, setting the text would run on_treeParameters_itemChanged and write the
    // shown value back as if the user had typed it. The tree still repaints, since its model's
    // signals are not blocked.
    const QSignalBlocker blocker(m_ui->treeParameters);
    switch (status) {
    case 1:
    case 2:
        // A waiting status can arrive after the value has settled; painting the row yellow then
        // would leave it waiting with no later status to clear it.
        if (!isParameterPending(parameterId))
            return;
        row->setText(ValueColumn, valueText(newParameterValue(parameterId)));
        paintRow(row, Qt::yellow);
        break;
    case 3:
    case -100:
    case -1:
        // On an error the row goes back to the stored value, not the one that was being written.
        row->setText(ValueColumn, valueText(parameterValue(parameterId)));
        paintRow(row, Qt::red);
        break;
    default:
        row->setText(ValueColumn, valueText(parameterValue(parameterId)));
        paintRow(row, Qt::white);
        break;
    }
}

void CorvaneDebugWidget_v2::on_treeParameters_itemChanged(QTreeWidgetItem* item, int column)
{
    if (!item || column != ValueColumn)
        return;
    const QString newText = item->text(ValueColumn);
    qxtLog->debug(Tag, "changed item", column, item->text(IdColumn), item->text(NameColumn),
                  newText);
    const int parameterId = item->text(IdColumn).toInt();
    const QVariant current = parameterValue(parameterId);

    // A list is edited as comma-separated text and must keep its length. With {1.0, 2.0} stored,
    // "1.5, 2" becomes {1.5, 2.0}, while "1.5" alone has one part instead of two and is dropped.
    if (current.type() == QVariant::List) {
        const QVariantList old = current.toList();
        if (old.isEmpty()) {
            qxtLog->debug(Tag, "invalid list length", 0);
            return;
        }
        const QStringList parts = newText.split(QLatin1Char(','));
        if (parts.size() != old.size()) {
            qxtLog->debug(Tag, "invalid list length (old", old.size(), "new", parts.size(), ")");
            return;
        }
        // The first element's type stands for the whole list. One part that does not convert drops
        // the edit, so a half-converted list is never written.
        const int type = old.first().userType();
        QVariantList values;
        for (const QString& part : parts) {
            QVariant element(part.trimmed());
            if (!element.convert(type)) {
                qxtLog->warning(Tag, "unable to convert datatype");
                return;
            }
            values.append(element);
        }
        qxtLog->debug(Tag, "old", old, "new", values);
        setParameterValue(parameterId, values);
        return;
    }

    QVariant converted(newText);
    // A parameter without a stored value gives no type to convert to, so it cannot be set from
    // here.
    if (!current.isValid() || !converted.convert(current.userType())) {
        qxtLog->warning(Tag, "unable to convert datatype");
        return;
    }
    setParameterValue(parameterId, converted);
}
