/*
 * Offers the buttons for creating, editing, deleting, importing and exporting cables in a sidebar,
 * and does none of that work itself. Each click is passed on as a signal for others to act on.
 * Which buttons show depends on two things: the available exchange formats, looked up once in the
 * constructor, and the cable id last given to onCableIdChanged.
 */
#include "ui/cables/cableeditsidebarwidget.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "exchange/dataexchangemanager.h"
#include "ui/kit/flowlayout.h"
#include "ui/kit/pushbutton.h"

#include <QDialog>

#include <QVBoxLayout>

CableEditSidebarWidget::CableEditSidebarWidget(QWidget* parent)
    : BaseSidebarWidget(parent)
{
    QWidget* content = contentWidget();
    auto* form = new QWidget(content);
    form->setWindowTitle(tr("Form"));
    form->resize(399, 114);
    auto* contentLayout = qobject_cast<QBoxLayout*>(content->layout());
    if (!contentLayout)
        contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(form);
    auto* layout = new QVBoxLayout(form);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    // The sidebar is narrow: a button that no longer fits goes to the next row instead of
    // being squeezed until its text is cut.
    auto* upper = new FlowLayout;
    upper->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* lower = new FlowLayout;
    lower->setObjectName(QStringLiteral("horizontalLayout"));
    layout->addLayout(upper);
    layout->addLayout(lower);

    // The object name does more than label the button: connectSlotsByName uses it to find the
    // matching slot, so "newButton" leads to on_newButton_clicked. The name must change together
    // with its slot.
    auto button = [form](const char* name, const QString& text, const QString& whatsThis,
                         const char* shortcutName) {
        auto* made = new PushButton(text, form);
        made->setObjectName(QString::fromLatin1(name));
        made->setWhatsThis(whatsThis);
        made->setShortcut(
            GlobalConfiguration::instance()->shortcutSequence(QString::fromLatin1(shortcutName)));
        return made;
    };
    upper->addWidget(button("newButton", tr("New"),
                            tr("Create a new cable and add it to the database"),
                            "ShortcutNewCable"));
    // Edit and Delete are kept in members because onCableIdChanged shows and hides them later; the
    // other buttons are not needed after the constructor.
    m_editButton =
        button("editButton", tr("Edit"), tr("Change the selected cable"), "ShortcutEditCable");
    upper->addWidget(m_editButton);
    m_deleteButton =
        button("deleteButton", tr("Delete"), tr("Remove the selected Cable from the database"),
               "ShortcutDeleteCable");
    upper->addWidget(m_deleteButton);
    PushButton* importButton = button(
        "importButton", tr("Import"),
        tr("Import cable and measurment data from an external datasource"), "ShortcutImport");
    PushButton* exportButton =
        button("exportButton", tr("Export"),
               tr("Export cable and measurment data to an external datasource"), "ShortcutExport");
    lower->addWidget(importButton);
    lower->addWidget(exportButton);

    // Has to follow the creation of the buttons, since only children that already exist under
    // their names are connected.
    QMetaObject::connectSlotsByName(this);
    setTitle(tr("Edit"));

    // Without an exchange manager, or without a format for the direction, the button stays hidden.
    DataExchangeManager* exchange = CoreContext::instance()->dataExchangeManager();
    importButton->setVisible(exchange && exchange->hasImportFormats());
    exportButton->setVisible(exchange && exchange->hasExportFormats());
    // No cable is selected yet, so both stay hidden until onCableIdChanged brings an id.
    m_editButton->hide();
    m_deleteButton->hide();
}

// A null id means that no cable is selected and hides both buttons, so editCable and removeCable
// are offered only with a selection.
void CableEditSidebarWidget::onCableIdChanged(QUuid cableId)
{
    m_editButton->setVisible(!cableId.isNull());
    m_deleteButton->setVisible(!cableId.isNull());
}

void CableEditSidebarWidget::on_newButton_clicked()
{
    emit newCable();
}

void CableEditSidebarWidget::on_editButton_clicked()
{
    emit editCable();
}

void CableEditSidebarWidget::on_deleteButton_clicked()
{
    emit removeCable();
}

void CableEditSidebarWidget::on_importButton_clicked()
{
    emit importData();
}

void CableEditSidebarWidget::on_exportButton_clicked()
{
    emit exportData();
}
