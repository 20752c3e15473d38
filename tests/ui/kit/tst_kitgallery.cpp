/*
 * Shows the widget kit under the application's style sheet and checks it by counting pixels of
 * expected colours in grabbed images. The Gallery struct assembles a sample screen that two of the
 * tests share as a blueprint, each with its own instance, while the others build pop-ups or single
 * widgets. The configuration singleton and the application's style sheet are shared state:
 * initTestCase() sets them, and the theme test returns to the default type. Some pictures are also
 * saved for viewing, and the last test compares texts before, during and after a language switch.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "core/message.h"
#include "ui/kit/baseform.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/dateedit.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/notificationcontainer.h"
#include "ui/kit/notificationlogdialog.h"
#include "ui/kit/notificationwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/qprogressindicator.h"
#include "ui/kit/sidebarmenu.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/toolbutton.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
using Index = StartMenuItem::Index;

// Takes its keys from the menu's own table of texts, so an entry added there is enabled here
// without a change to the tests.
QMap<Index, bool> allEnabled()
{
    QMap<Index, bool> states;
    for (auto it = StartMenu::itemTexts().constBegin(); it != StartMenu::itemTexts().constEnd();
         ++it)
        states.insert(it.key(), true);
    return states;
}

// Accepts only one text, so a field can show either state.
class OnlyValidator : public QValidator
{
public:
    explicit OnlyValidator(const QString& accepted, QObject* parent)
        : QValidator(parent)
        , m_accepted(accepted)
    {}
    // Other text is Intermediate rather than Invalid. A line edit may hold such text while its
    // input is not acceptable, which is the state the red frame is tested with.
    State validate(QString& input, int&) const override
    {
        return input == m_accepted ? Acceptable : Intermediate;
    }

private:
    QString m_accepted;
};

// Returned without a parent; the layout it is added to gives it one, and with it an owner.
Label* caption(const QString& text)
{
    auto* label = new Label(text);
    label->setHeadingLevel(2);
    return label;
}

// The kit as a screen shows it: three start menus, a screen with its sidebar, and inputs.
struct Gallery
{
    // The one member that owns something. The pointers below refer to widgets placed in its
    // layouts, so they are valid as long as the Gallery lives and must not be deleted separately.
    QWidget widget;
    StartMenu* enabledMenu = nullptr;
    StartMenu* disabledMenu = nullptr;
    StartMenu* partialMenu = nullptr;
    LineEdit* validEdit = nullptr;
    LineEdit* invalidEdit = nullptr;
    DoubleSpinBox* invalidSpin = nullptr;
    CheckBox* checkBox = nullptr;
    BaseSidebarWidget* expertPanel = nullptr;

    // Builds the screen from top to bottom without showing it; the tests resize and show the
    // widget before they grab it.
    Gallery()
    {
        widget.setObjectName(QStringLiteral("gallery"));
        auto* layout = new QVBoxLayout(&widget);

        layout->addWidget(caption(QStringLiteral("Start menu")));
        enabledMenu = new StartMenu(QSize(100, 100), QSize(64, 64));
        enabledMenu->setItemStates(allEnabled());
        layout->addWidget(enabledMenu);
        layout->addWidget(caption(QStringLiteral("Start menu, disabled during the tutorial")));
        disabledMenu = new StartMenu(QSize(100, 100), QSize(64, 64));
        disabledMenu->setItemStates(allEnabled());
        // This menu has the same size and states as the first one, so the colour differences
        // measured in gallery() come from this call.
        disabledMenu->disableMenu();
        layout->addWidget(disabledMenu);
        layout->addWidget(caption(QStringLiteral("Start menu, entries hidden and unavailable")));
        partialMenu = new StartMenu(QSize(100, 100), QSize(64, 64));
        // A missing key and a false value mean different things: the two removed entries are
        // hidden, the two set to false stay in the menu but cannot be used. gallery() checks one
        // of each kind.
        QMap<Index, bool> states = allEnabled();
        states.remove(StartMenuItem::IndexReport);
        states.remove(StartMenuItem::IndexPinPointing);
        states.insert(StartMenuItem::IndexCalibration, false);
        states.insert(StartMenuItem::IndexSensitivityCheck, false);
        partialMenu->setItemStates(states);
        layout->addWidget(partialMenu);

        auto* screenRow = new QHBoxLayout;
        layout->addLayout(screenRow, 1);
        auto* sidebar = new QWidget;
        sidebar->setFixedWidth(300);
        auto* sidebarLayout = new QVBoxLayout(sidebar);
        // Three layouts inside the sidebar, with the middle one taking the spare height. The form
        // receives them and places widgets there through its addSidebar functions, although the
        // sidebar is not a child of the form.
        auto* top = new QVBoxLayout;
        auto* scroll = new QVBoxLayout;
        auto* bottom = new QVBoxLayout;
        sidebarLayout->addLayout(top);
        sidebarLayout->addLayout(scroll, 1);
        sidebarLayout->addLayout(bottom);
        screenRow->addWidget(sidebar);

        auto* form = new BaseForm(top, scroll, bottom);
        form->setTitle(QStringLiteral("Measurement Task"));
        screenRow->addWidget(form, 1);
        auto* menu = new SideBarMenu;
        menu->addWidget(new PushButton(QStringLiteral("Exit")));
        menu->addWidget(new PushButton(QStringLiteral("Apply")));
        form->addSidebarTopWidget(menu);

        auto* phasePanel = new BaseSidebarWidget;
        phasePanel->setTitle(QStringLiteral("Phases"));
        // The panel supplies an empty content widget, and the caller installs the layout on it
        // before adding anything.
        auto* phases = new QVBoxLayout(phasePanel->contentWidget());
        phases->addWidget(new CheckBox(QStringLiteral("L1")));
        auto* l2 = new CheckBox(QStringLiteral("L2"));
        l2->setChecked(true);
        phases->addWidget(l2);
        form->addSidebarScrollWidget(phasePanel);
        expertPanel = new BaseSidebarWidget;
        expertPanel->setTitle(QStringLiteral("PD device"));
        auto* device = new QVBoxLayout(expertPanel->contentWidget());
        auto* busy = new QProgressIndicator;
        // The indicator is not started here, so without this setting it would stay out of the
        // picture.
        busy->setDisplayedWhenStopped(true);
        busy->resize(30, 30);
        busy->setFixedSize(30, 30);
        device->addWidget(busy);
        // Makes the crown button visible that gallery() looks up and measures.
        expertPanel->setExpertModeEnabled(true);
        form->addSidebarScrollWidget(expertPanel);
        form->addSidebarScrollStretch();
        form->addSidebarBottomWidget(new PushButton(QStringLiteral("Save")));

        auto* fields = new QFormLayout(form->contentWidget());
        // The valid counterpart to the next field: both use the same accepted text, and this one
        // contains exactly that. The edit is the validator's parent and so deletes it.
        validEdit = new LineEdit;
        validEdit->setValidator(new OnlyValidator(QStringLiteral("Station A"), validEdit));
        validEdit->setText(QStringLiteral("Station A"));
        fields->addRow(new Label(QStringLiteral("Valid name")), validEdit);
        invalidEdit = new LineEdit;
        invalidEdit->setValidator(new OnlyValidator(QStringLiteral("Station A"), invalidEdit));
        // Differs from the accepted "Station A" in its last character, which is enough to make the
        // input not acceptable.
        invalidEdit->setText(QStringLiteral("Station ?"));
        fields->addRow(new Label(QStringLiteral("Invalid name")), invalidEdit);
        auto* validSpin = new DoubleSpinBox(0, 12, 100, 0.5);
        fields->addRow(new Label(QStringLiteral("Length")), validSpin);
        invalidSpin = new DoubleSpinBox(0, 0, 100, 0.5);
        // The validator judges the displayed text, not the number. It accepts "12.00" alone, so
        // the text left after asking for 250 is refused and the frame turns red.
        invalidSpin->setValidator(new OnlyValidator(QStringLiteral("12.00"), invalidSpin));
        invalidSpin->setValue(250);
        fields->addRow(new Label(QStringLiteral("Invalid length")), invalidSpin);
        auto* combo = new ComboBox;
        combo->addItems({QStringLiteral("XLPE"), QStringLiteral("PILC"), QStringLiteral("EPR")});
        fields->addRow(new Label(QStringLiteral("Insulation")), combo);
        auto* date = new DateEdit;
        // A fixed date keeps the saved picture the same from day to day.
        date->setDate(QDate(2024, 5, 17));
        fields->addRow(new Label(QStringLiteral("Laid")), date);
        checkBox = new CheckBox(QStringLiteral("Aged cable"));
        checkBox->setChecked(true);
        fields->addRow(new Label(QStringLiteral("State")), checkBox);
        auto* group = new QWidget;
        auto* groupLayout = new QHBoxLayout(group);
        // No gaps or margins, so the three buttons touch and appear as one group.
        groupLayout->setSpacing(0);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        const QStringList modes{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3")};
        // The loop index is the position in the group, while the icon name comes from the list:
        // position 2 shows ":/startmenu/3.png". The middle button starts checked, so both looks
        // appear side by side.
        for (int i = 0; i < 3; ++i) {
            auto* button = new ToolButton;
            button->setGroupPosition(i);
            button->setCheckable(true);
            button->setChecked(i == 1);
            button->setIcon(QIcon(QStringLiteral(":/startmenu/%1.png").arg(modes.at(i))));
            button->setIconSize(QSize(28, 28));
            groupLayout->addWidget(button);
        }
        groupLayout->addStretch();
        fields->addRow(new Label(QStringLiteral("View")), group);
    }
};

// Counts over the whole widget with a tolerance of 24 for each comparison with the ink colour;
// tests that need a part of a widget call countPixels() with a rectangle instead.
int inkPixels(QWidget* widget, const QColor& ink)
{
    return countPixels(grabImage(widget), ink, 24);
}
} // namespace

// initTestCase() runs before the first test and cleanupTestCase() after the last, so the tests in
// between rely on the style sheet set there.
class TestKitGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void gallery();
    void popUpColours();
    void themesRecolourIconsAndIndicators();
    void languageSwitchRetranslatesKit();
};

// Going through the light type first means that the default type is set by a real change, whatever
// was active before. The sheet is applied to the application before the first widget exists.
void TestKitGallery::initTestCase()
{
    GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::LightStyle);
    GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::DefaultStyle);
    qApp->setStyleSheet(GlobalConfiguration::instance()->styleSheet());
}

void TestKitGallery::cleanupTestCase()
{
    qApp->setStyleSheet(QString());
}

// Grabs the full screen once for the saved picture, then grabs single widgets, so that a colour
// found can be attributed to the widget under test.
void TestKitGallery::gallery()
{
    Gallery gallery;
    gallery.widget.resize(1100, 1000);
    gallery.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery.widget));
    const QImage picture = grabImage(&gallery.widget);
    // An empty return value counts as a failure to save the picture.
    QVERIFY(!saveTestImage(picture, QStringLiteral("kit-gallery.png")).isEmpty());

    // Enabled items show their symbol recoloured in the button-text colour; none of the
    // image's own white is left. Disabled items are drawn in another colour.
    for (auto it = StartMenu::itemTexts().constBegin(); it != StartMenu::itemTexts().constEnd();
         ++it) {
        // Compares the same entry in the enabled and the disabled menu. The expected colours are
        // read from the palettes rather than written down, so the test follows a change in the
        // style sheet.
        StartMenuItem* enabled = gallery.enabledMenu->item(it.key());
        StartMenuItem* disabled = gallery.disabledMenu->item(it.key());
        const QColor ink = enabled->palette().color(QPalette::ButtonText);
        const QImage enabledImage = grabImage(enabled);
        const QImage disabledImage = grabImage(disabled);
        QVERIFY2(countPixels(enabledImage, ink, 24) > 300, qPrintable(it.value()));
        // A narrow tolerance of 4 around near-white: a single untinted pixel of the symbol is
        // enough to fail.
        QCOMPARE(countPixels(enabledImage, QColor(250, 250, 250), 4), 0);
        QVERIFY2(countPixels(disabledImage, ink, 24) < 20, qPrintable(it.value()));
        const QColor greyed = disabled->palette().color(QPalette::Disabled, QPalette::ButtonText);
        // Guards the pixel counts: if the two colours were close, a symbol in one of them would
        // also count as the other, and the checks around this line would contradict each other or
        // say nothing.
        QVERIFY(!colorsClose(greyed, ink, 24));
        QVERIFY2(countPixels(disabledImage, greyed, 24) > 300, qPrintable(it.value()));
    }
    // isHidden() tells whether the item itself was hidden, independent of its parents, whereas
    // isVisible() also depends on them.
    QVERIFY(gallery.partialMenu->item(StartMenuItem::IndexReport)->isHidden());
    QVERIFY(!gallery.partialMenu->item(StartMenuItem::IndexCalibration)->isEnabled());

    // The invalid inputs are framed in red, the valid one is not.
    auto redEdge = [](QWidget* widget) {
        // Looks at the two leftmost pixel columns, where a frame runs down the full height. More
        // than 20 hits need at least 11 rows, so red elsewhere in the field does not count.
        const QImage image = grabImage(widget);
        return countPixels(image, QRect(0, 0, 2, image.height()), QColor(255, 0, 0), 8);
    };
    QVERIFY(redEdge(gallery.invalidEdit) > 20);
    QVERIFY(redEdge(gallery.invalidSpin) > 20);
    QCOMPARE(redEdge(gallery.validEdit), 0);
    QVERIFY(countPixels(picture, QColor(255, 0, 0), 8) > 80);

    // The check box indicator and the expert panel's crown take the palette's colour.
    const QColor boxInk = gallery.checkBox->palette().color(QPalette::ButtonText);
    // Limited to the indicator's rectangle, so that the label's text cannot supply the pixels.
    QVERIFY(countPixels(grabImage(gallery.checkBox), gallery.checkBox->indicatorRect(), boxInk,
                        40) > 50);
    // Found by object name, so the name set inside the panel must match this string.
    auto* crown = gallery.expertPanel->findChild<PushButton*>(QStringLiteral("expertModeButton"));
    QVERIFY(crown->isVisible());
    QVERIFY(inkPixels(crown, crown->palette().color(QPalette::ButtonText)) > 20);
}

// Creates one pop-up for each of three message types and checks its main colour, then stacks the
// grabbed images into one picture.
void TestKitGallery::popUpColours()
{
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NotificationContainer container(&window);
    container.newNotification(Message(Message::Info, QStringLiteral("Calibration saved"),
                                      QStringLiteral("The calibration of phase L1 is stored."),
                                      true));
    container.newNotification(Message(Message::Warning, QStringLiteral("Disk space low"),
                                      QStringLiteral("There are only 12 MB of disk space left!"),
                                      true));
    container.newNotification(Message(Message::Error, QStringLiteral("Device lost"),
                                      QStringLiteral("The HV source does not answer."), true));
    // The pop-ups are expected in the order in which they were created, since they are matched by
    // position with the colours below.
    const QList<NotificationWidget*> shown = container.notifications();
    QCOMPARE(shown.size(), 3);

    // Same order as the messages above: information, warning, error. A reordering of either list
    // breaks the comparison.
    const QList<QColor> frames{QColor(0x07, 0xAB, 0xFB), QColor(0xFF, 0xAF, 0x5A),
                               QColor(0xFF, 0x2B, 0x2B)};
    // The height is estimated from the first pop-up plus 40 pixels of reserve, as the others may
    // be taller. With heights of 100, 100 and 110 the canvas would have 340 rows, of which 310 are
    // used and kept.
    QImage column(shown.first()->width(), shown.size() * shown.first()->height() + 40,
                  QImage::Format_ARGB32);
    column.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter painter(&column);
    int y = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const QImage image = grabImage(shown.at(i));
        // Most of each pop-up is its type's colour.
        QVERIFY2(countPixels(image, frames.at(i), 2) > image.width() * image.height() / 3,
                 qPrintable(QStringLiteral("%1 of %2 x %3")
                                .arg(countPixels(image, frames.at(i), 2))
                                .arg(image.width())
                                .arg(image.height())));
        painter.drawImage(0, y, image);
        y += image.height();
    }
    // Painting must be finished before the image is copied. The copy then ends at y, the sum of
    // the heights drawn, and drops the unused reserve.
    painter.end();
    QVERIFY(!saveTestImage(column.copy(0, 0, column.width(), y),
                           QStringLiteral("kit-notifications.png"))
                 .isEmpty());
}

// Switches the theme while the widgets are on screen, so it tests that existing widgets change
// their colours, not that new ones start out right.
void TestKitGallery::themesRecolourIconsAndIndicators()
{
    Gallery gallery;
    gallery.widget.resize(1100, 1000);
    gallery.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery.widget));
    StartMenuItem* item = gallery.enabledMenu->item(StartMenuItem::IndexSettings);
    // Kept as a value before the switch, since the item's palette will return the new colour
    // afterwards.
    const QColor lightInk = item->palette().color(QPalette::ButtonText);

    GlobalConfiguration* config = GlobalConfiguration::instance();
    // The test does not set the application's style sheet again, so this call alone has to bring
    // the new look to the widgets.
    config->setStyleSheetType(GlobalConfiguration::DarkStyle);
    const QColor darkInk = item->palette().color(QPalette::ButtonText);
    // The two inks must differ clearly, or the next two counts could not tell a recoloured icon
    // from an old one.
    QVERIFY(!colorsClose(lightInk, darkInk, 60));
    QVERIFY(inkPixels(item, darkInk) > 300);
    // The dark ink being present is not enough; the old colour must also be gone, which rules out
    // a stale icon still being drawn.
    QVERIFY(inkPixels(item, lightInk) < 20);
    const QColor boxInk = gallery.checkBox->palette().color(QPalette::ButtonText);
    QVERIFY(countPixels(grabImage(gallery.checkBox), gallery.checkBox->indicatorRect(), boxInk,
                        40) > 50);
    saveTestImage(grabImage(&gallery.widget), QStringLiteral("kit-gallery-dark.png"));

    // Checks the way back and also leaves the shared configuration at the default type that the
    // other tests expect.
    config->setStyleSheetType(GlobalConfiguration::DefaultStyle);
    QCOMPARE(item->palette().color(QPalette::ButtonText), lightInk);
    QVERIFY(inkPixels(item, lightInk) > 300);
}

// Keeps the same widgets through two language switches and compares their texts each time, so it
// passes only if living widgets update themselves in both directions.
void TestKitGallery::languageSwitchRetranslatesKit()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    menu.retranslateUi();
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NotificationContainer container(&window);
    container.newNotification(Message(Message::Info, QStringLiteral("Title"), QString(), true));
    NotificationWidget* popUp = container.notifications().first();
    NotificationLogDialog log;
    BaseSidebarWidget panel;
    panel.setTitle(QStringLiteral("Panel"));
    // With expert mode on, the panel's dialog supplies a window title and a button text, both of
    // which belong to the comparison.
    panel.setExpertModeEnabled(true);

    // Reads the texts anew at each call. The order has to match the two expected lists, with the
    // dialog's buttons at the end; another PushButton in that dialog would lengthen the result and
    // fail the comparison.
    auto texts = [&] {
        QStringList result;
        result << menu.item(StartMenuItem::IndexMeasurementTask)->title()
               << popUp->findChild<PushButton*>(QStringLiteral("acceptButton"))->text()
               << popUp->findChild<PushButton*>(QStringLiteral("rejectButton"))->text()
               << log.windowTitle() << panel.expertDialog()->windowTitle();
        for (PushButton* button : panel.expertDialog()->findChildren<PushButton*>())
            result << button->text();
        return result;
    };
    const QStringList english{QStringLiteral("New Measurement Task"),
                              QStringLiteral("OK"),
                              QStringLiteral("Cancel"),
                              QStringLiteral("Log"),
                              QStringLiteral("Panel - Expert Mode"),
                              QStringLiteral("Close")};
    QCOMPARE(texts(), english);

    // The translator marks texts instead of translating them, so a text that was not looked up
    // again stands out by its missing mark.
    MarkingTranslator translator;
    switchLanguage(&translator, true);
    // The expected value includes the translation context as well as the source text, so moving a
    // text to another context fails here. "Panel - " stays unmarked because the caller supplied
    // that part of the title, and "Close" is looked up under CableDetailsDialog although the
    // button sits in the panel's dialog.
    const QStringList marked{
        MarkingTranslator::marked(QStringLiteral("StartMenu"),
                                  QStringLiteral("New Measurement Task")),
        MarkingTranslator::marked(QStringLiteral("NotificationWidget"), QStringLiteral("OK")),
        MarkingTranslator::marked(QStringLiteral("NotificationWidget"), QStringLiteral("Cancel")),
        MarkingTranslator::marked(QStringLiteral("NotificationLogDialog"), QStringLiteral("Log")),
        QStringLiteral("Panel - ") + MarkingTranslator::marked(QStringLiteral("BaseSidebarWidget"),
                                                               QStringLiteral("Expert Mode")),
        MarkingTranslator::marked(QStringLiteral("CableDetailsDialog"), QStringLiteral("Close"))};
    QCOMPARE(texts(), marked);
    // The pop-up's title is the message's, never a translation.
    QCOMPARE(popUp->findChild<Label*>(QStringLiteral("titleLabel"))->text(),
             QStringLiteral("Title"));

    // After the switch back, the same widgets must show the source texts again, with no mark left
    // over.
    switchLanguage(&translator, false);
    QCOMPARE(texts(), english);
}

// qApp->setStyleSheet() in the set-up is a member of QApplication, so the test needs this
// application type and not one of its base classes.
CORVANE_TEST_MAIN_WITH(QApplication, TestKitGallery)
#include "tst_kitgallery.moc"
