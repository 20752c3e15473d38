/*
 * Checks the base classes that screens and sidebar panels are built on. BaseForm is driven through
 * its layout, its guarded close, the sidebar layouts it is handed and its scrolling.
 * BaseSidebarWidget is driven through its crown button, which opens and closes an expert dialog
 * whose content may be built on first use. Panels with the same title share one stored geometry in
 * the GlobalConfiguration singleton, so what one test step stores is visible to the next. Expert
 * mode has to be enabled before a page builder is set, and switching it off deletes the dialog
 * with its page.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/baseform.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/sidebarmenu.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// A form whose answer to closing can be switched by the test. It also counts how often it is
// asked, which shows that close() goes through canClose().
class GuardedForm : public BaseForm
{
public:
    using BaseForm::BaseForm;
    bool allowClose = true;
    int asked = 0;

    bool canClose() override
    {
        ++asked;
        return allowClose;
    }
};

// The main window's three sidebar areas.
struct Sidebar
{
    QWidget widget;
    // The three layouts have no owner until the constructor adds them to the widget's layout,
    // which then owns them.
    QVBoxLayout* top = new QVBoxLayout;
    QVBoxLayout* scroll = new QVBoxLayout;
    QVBoxLayout* bottom = new QVBoxLayout;

    Sidebar()
    {
        // Once the areas are nested in the widget's layout, a widget added to one of them becomes
        // a child of this widget. sidebarAreas() checks that.
        auto* layout = new QVBoxLayout(&widget);
        layout->addLayout(top);
        layout->addLayout(scroll);
        layout->addLayout(bottom);
    }
};

// The key is built from the title alone, so two panels with the same title read and write the same
// entry.
QByteArray storedGeometry(const QString& title)
{
    return GlobalConfiguration::instance()
        ->value(QStringLiteral("ExpertMode-%1/Geometry").arg(title))
        .toByteArray();
}
} // namespace

class TestScreenBases : public QObject
{
    Q_OBJECT
private slots:
    void formLayout();
    void refusedCloseKeepsScreenOpen();
    void sidebarAreas();
    void ensureWidgetVisible();
    void expertMode();
    void expertPageBuiltWhenTheCrownFirstOpensIt();
    void sideBarMenuAndFrame();
};

void TestScreenBases::formLayout()
{
    // The three arguments are the sidebar's top, scroll and bottom layouts. A form also works
    // without them, as here.
    BaseForm form(nullptr, nullptr, nullptr);
    QCOMPARE(form.objectName(), QStringLiteral("BaseForm"));
    // The name doubles as the failure message, so a failed check says which child was not found.
    for (const char* name : {"frame", "titleWidget", "toolbarWidget", "scrollArea"})
        QVERIFY2(form.findChild<QWidget*>(QLatin1String(name)), name);
    QCOMPARE(form.contentWidget()->objectName(), QStringLiteral("contentWidget"));
    QCOMPARE(form.findChild<QWidget*>(QStringLiteral("titleWidget"))->maximumHeight(), 30);
    auto* title = form.findChild<Label*>(QStringLiteral("titleLabel"));
    QVERIFY(title && title->font().bold());
    form.setTitle(QStringLiteral("Measurement"));
    QCOMPARE(title->text(), QStringLiteral("Measurement"));
    QVERIFY(form.findChild<QScrollArea*>(QStringLiteral("scrollArea"))->widgetResizable());

    BaseSidebarWidget panel;
    QCOMPARE(panel.objectName(), QStringLiteral("BaseSidebarWidget"));
    QCOMPARE(panel.maximumWidth(), 500);
    QVERIFY(panel.findChild<QWidget*>(QStringLiteral("baseSidebarFrame")));
    QCOMPARE(panel.contentWidget()->objectName(), QStringLiteral("contentWidget"));
    auto* button = panel.findChild<PushButton*>(QStringLiteral("expertModeButton"));
    QVERIFY(button && button->isHidden() && button->isCheckable() && button->isFlat());
    QVERIFY(!button->icon().isNull());
    panel.setTitle(QStringLiteral("Phase"));
    // The panel's label is named titelLabel while the form's is titleLabel. findChild() matches
    // names exactly, so both spellings have to stay as they are.
    QCOMPARE(panel.findChild<Label*>(QStringLiteral("titelLabel"))->text(),
             QStringLiteral("Phase"));
    // The expert layout belongs to the expert dialog, which does not exist before expert mode is
    // enabled.
    QVERIFY(!panel.expertLayout());
}

void TestScreenBases::refusedCloseKeepsScreenOpen()
{
    GuardedForm form(nullptr, nullptr, nullptr);
    // The form has to be visible first, or the isVisible() checks after each attempt would prove
    // nothing.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy closed(&form, &BaseForm::closed);

    form.allowClose = false;
    // close() returns false when the form refuses. The refusal must also keep the closed signal
    // back, since a listener would take the screen for gone.
    QVERIFY(!form.close());
    QCOMPARE(form.asked, 1);
    QCOMPARE(closed.count(), 0);
    QVERIFY(form.isVisible());

    form.allowClose = true;
    QVERIFY(form.close());
    // The refused attempt emitted nothing, so a count of one belongs to this close alone.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().first().toInt(), 0);
    QVERIFY(!form.isVisible());
}

void TestScreenBases::sidebarAreas()
{
    Sidebar sidebar;
    auto* form = new BaseForm(sidebar.top, sidebar.scroll, sidebar.bottom);
    // The sidebar is shown before anything is added, so the widgets arrive in a visible parent, as
    // they do when a screen opens in a running window.
    sidebar.widget.show();
    auto* exitButton = new PushButton(QStringLiteral("Exit"));
    auto* panel = new BaseSidebarWidget;
    auto* save = new PushButton(QStringLiteral("Save"));
    form->addSidebarTopWidget(exitButton);
    form->addSidebarScrollWidget(panel);
    form->addSidebarScrollStretch();
    form->addSidebarBottomWidget(save);

    QVERIFY(sidebar.top->indexOf(exitButton) >= 0);
    QVERIFY(sidebar.scroll->indexOf(panel) >= 0);
    QVERIFY(sidebar.bottom->indexOf(save) >= 0);
    // The layouts put the widgets into the sidebar, where they show.
    QCOMPARE(exitButton->parentWidget(), &sidebar.widget);
    // A layout shows a newly added widget through a queued call, so visibility needs the event
    // loop and a retry.
    QTRY_VERIFY(exitButton->isVisible() && panel->isVisible() && save->isVisible());
    // The stretch is the last item after the panel. With factor 1 it takes the spare height, so
    // the panels stay at the top.
    QLayoutItem* stretch = sidebar.scroll->itemAt(sidebar.scroll->count() - 1);
    QVERIFY(stretch->spacerItem());
    QCOMPARE(sidebar.scroll->stretch(sidebar.scroll->count() - 1), 1);

    // Without sidebar layouts nothing breaks.
    BaseForm alone(nullptr, nullptr, nullptr);
    // Taken in as a child of the form, the widget is deleted with it and does not become a window
    // of its own.
    auto* orphan = new QWidget;
    alone.addSidebarTopWidget(orphan);
    QCOMPARE(orphan->parentWidget(), &alone);
    alone.addSidebarScrollStretch();

    // Sidebar layouts not yet in a widget take the widget as well; the screen holds it until
    // the layout is put into the sidebar.
    auto* later = new QVBoxLayout;
    BaseForm early(later, nullptr, nullptr);
    auto* menu = new QWidget;
    early.addSidebarTopWidget(menu);
    QVERIFY(later->indexOf(menu) >= 0);
    QCOMPARE(menu->parentWidget(), &early);
    QWidget area;
    // Installing the layout hands its widgets over to the area, which ends the form's temporary
    // ownership of the menu.
    area.setLayout(later);
    QCOMPARE(menu->parentWidget(), &area);
    // The form was made without a parent, so it is deleted by hand, while the sidebar and its
    // layouts still exist.
    delete form;
}

void TestScreenBases::ensureWidgetVisible()
{
    BaseForm form(nullptr, nullptr, nullptr);
    auto* layout = new QVBoxLayout(form.contentWidget());
    // Plain fields: an editor would be scrolled to its text cursor instead.
    QList<QFrame*> fields;
    // Forty fields of 40 pixels make at least 1600 pixels in a window 300 high, so fields 30 and 3
    // cannot both show without scrolling.
    for (int i = 0; i < 40; ++i) {
        fields << new QFrame;
        fields.last()->setFixedHeight(40);
        layout->addWidget(fields.last());
    }
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* area = form.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    QWidget* viewport = area->viewport();
    QCOMPARE(area->verticalScrollBar()->value(), 0);

    // A null widget is accepted and leaves the scroll position alone.
    form.ensureWidgetVisible(nullptr);
    QCOMPARE(area->verticalScrollBar()->value(), 0);

    // Scrolled down just far enough that 50 pixels show below the field.
    QFrame* field = fields.at(30);
    form.ensureWidgetVisible(field);
    // Mapped to the viewport, the rectangle tells where the field appears now, not where it lies
    // in the content.
    QRect shown(field->mapTo(viewport, QPoint(0, 0)), field->size());
    // QRect::bottom() is the last row inside the field, so + 1 gives the first row below it; from
    // there 50 pixels remain to the viewport's edge.
    QCOMPARE(shown.bottom() + 1 + 50, viewport->height());

    // And back up, with 50 pixels above it.
    field = fields.at(3);
    form.ensureWidgetVisible(field);
    shown = QRect(field->mapTo(viewport, QPoint(0, 0)), field->size());
    QCOMPARE(shown.top(), 50);
}

void TestScreenBases::expertMode()
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new BaseSidebarWidget;
    auto* twin = new BaseSidebarWidget;
    layout->addWidget(panel);
    layout->addWidget(twin);
    panel->setTitle(QStringLiteral("Phase L1"));
    // Both panels get the same title on purpose, so that they store under the same key.
    twin->setTitle(QStringLiteral("Phase L1"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* crown = panel->findChild<PushButton*>(QStringLiteral("expertModeButton"));

    panel->setExpertModeEnabled(true);
    QVERIFY(crown->isVisible());
    // A QPointer turns null when the dialog is deleted, which the end of this test relies on.
    QPointer<QDialog> dialog = panel->expertDialog();
    QVERIFY(dialog && !dialog->isVisible());
    // The dialog takes its title from the panel, which is why the panel's title was set before
    // enabling.
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Phase L1 - Expert Mode"));
    QVERIFY(panel->expertLayout());
    QCOMPARE(panel->expertLayout(), dialog->layout()->itemAt(0)->layout());
    // Enabling again keeps the one dialog.
    panel->setExpertModeEnabled(true);
    QCOMPARE(panel->expertDialog(), dialog.data());

    // The crown opens it; the dialog's own Close closes it and stores its geometry.
    QTest::mouseClick(crown, Qt::LeftButton);
    QVERIFY(crown->isChecked());
    QTRY_VERIFY(dialog->isVisible());
    dialog->setGeometry(120, 140, 420, 260);
    PushButton* close = nullptr;
    // The dialog's Close button is recognised by its text, because the test holds no pointer to
    // it.
    for (PushButton* button : dialog->findChildren<PushButton*>()) {
        if (button->text() == QStringLiteral("Close"))
            close = button;
    }
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // The crown shows whether the dialog is open, so closing from inside the dialog has to uncheck
    // it too. Otherwise the next click on the crown would only uncheck it.
    QVERIFY(!crown->isChecked());
    const QByteArray stored = storedGeometry(QStringLiteral("Phase L1"));
    QVERIFY(!stored.isEmpty());
    // The stored bytes are decoded by restoring them into a spare dialog. Only the size is
    // compared.
    QDialog probe;
    QVERIFY(probe.restoreGeometry(stored));
    QCOMPARE(probe.size(), QSize(420, 260));

    // Opened and closed by the crown, the twin panel stores under the same key.
    twin->setExpertModeEnabled(true);
    auto* twinCrown = twin->findChild<PushButton*>(QStringLiteral("expertModeButton"));
    QTest::mouseClick(twinCrown, Qt::LeftButton);
    QTRY_VERIFY(twin->expertDialog()->isVisible());
    // A size other than 420 x 260 shows that the twin's close has overwritten the first panel's
    // entry.
    twin->expertDialog()->resize(333, 222);
    QTest::mouseClick(twinCrown, Qt::LeftButton);
    QVERIFY(!twin->expertDialog()->isVisible());
    QVERIFY(probe.restoreGeometry(storedGeometry(QStringLiteral("Phase L1"))));
    QCOMPARE(probe.size(), QSize(333, 222));

    // Switching expert mode off while the dialog is open closes and deletes it.
    QTest::mouseClick(crown, Qt::LeftButton);
    QTRY_VERIFY(dialog->isVisible());
    panel->setExpertModeEnabled(false);
    // Checked without returning to the event loop, so the dialog has to be deleted within the call
    // itself.
    QVERIFY(dialog.isNull());
    QVERIFY(!panel->expertDialog());
    QVERIFY(!panel->expertLayout());
    QVERIFY(crown->isHidden());
    QVERIFY(!crown->isChecked());
    // Switching off what is already off must do nothing, as there is no dialog left to close.
    panel->setExpertModeEnabled(false);
}

void TestScreenBases::expertPageBuiltWhenTheCrownFirstOpensIt()
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* panel = new BaseSidebarWidget;
    layout->addWidget(panel);
    panel->setTitle(QStringLiteral("Gains"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto* crown = panel->findChild<PushButton*>(QStringLiteral("expertModeButton"));

    int early = 0;
    int builds = 0;
    // Follows the label the builder makes and turns null when the dialog takes it down.
    QPointer<Label> page;
    // Without expert mode there is no dialog to build into: the builder is dropped.
    panel->setExpertPageBuilder([&](QLayout*) { ++early; });
    panel->setExpertModeEnabled(true);
    // The builder captures local variables by reference, so it may run only while this test
    // function is active.
    panel->setExpertPageBuilder([&](QLayout* into) {
        ++builds;
        QCOMPARE(into, panel->expertLayout());
        page = new Label(QStringLiteral("Amplifier gains"));
        // A minimum larger than an empty dialog needs, so the size check below shows whether the
        // page was there when the dialog was sized.
        page->setMinimumSize(360, 240);
        into->addWidget(page);
    });
    // Setting the builder stores it and does not run it, so an expert page costs nothing until it
    // is opened.
    QCOMPARE(builds, 0);
    QVERIFY(!panel->expertDialog()->findChild<Label*>());

    // The crown builds it once, before the dialog shows, so the dialog fits it.
    QTest::mouseClick(crown, Qt::LeftButton);
    QDialog* dialog = panel->expertDialog();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(builds, 1);
    QVERIFY(page && page->parentWidget() == dialog);
    QTRY_VERIFY(page->isVisible());
    QCOMPARE(page->text(), QStringLiteral("Amplifier gains"));
    QVERIFY2(dialog->width() >= 360 && dialog->height() >= 240,
             qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
    QTest::mouseClick(crown, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // The second opening reuses the page. A builder that ran again would add a second label, which
    // the list of labels below would show.
    QTest::mouseClick(crown, Qt::LeftButton);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(builds, 1);
    QCOMPARE(dialog->findChildren<Label*>(), QList<Label*>{page.data()});

    // Expert mode off drops the page with the dialog, and a builder not yet used with it.
    panel->setExpertModeEnabled(false);
    QVERIFY(page.isNull());
    panel->setExpertModeEnabled(true);
    // This builder is set but never used. Switching off discards it, so the click after enabling
    // again opens an empty dialog and the count stays at 1.
    panel->setExpertPageBuilder([&](QLayout*) { ++builds; });
    panel->setExpertModeEnabled(false);
    panel->setExpertModeEnabled(true);
    QTest::mouseClick(crown, Qt::LeftButton);
    QTRY_VERIFY(panel->expertDialog()->isVisible());
    QCOMPARE(builds, 1);
    // The builder handed over before expert mode was on has not been kept for a later dialog
    // either.
    QCOMPARE(early, 0);
}

void TestScreenBases::sideBarMenuAndFrame()
{
    SideBarMenu menu;
    auto* first = new PushButton(QStringLiteral("Exit"));
    auto* second = new PushButton(QStringLiteral("Apply"));
    menu.addWidget(first);
    menu.addWidget(second);
    // Widgets keep the order in which they were added, so the second one has index 1.
    QCOMPARE(menu.layout()->indexOf(second), 1);
    QCOMPARE(menu.layout()->spacing(), 4);
    // A default QMargins is zero on all four sides.
    QCOMPARE(menu.layout()->contentsMargins(), QMargins());
    BaseFrame frame;
    QVERIFY(qobject_cast<QFrame*>(&frame));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestScreenBases)
#include "tst_screenbases.moc"
