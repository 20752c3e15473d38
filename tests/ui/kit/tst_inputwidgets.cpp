/*
 * Checks the kit's input widgets for values, signals and looks, the latter by counting pixels of a
 * known colour in a grabbed picture. The application style sheet is installed before the first
 * test and removed after the last, since the red frame of invalid input is drawn from it. Validity
 * runs one way through many tests: a validator judges the text or item data, the widget stores the
 * verdict in its "validInput" property, and the style sheet turns that property into a frame. A
 * test that changes the application style sheet has to put it back for those after it.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/calendarwidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/dateedit.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/splitter.h"
#include "ui/kit/splitterhandle.h"
#include "ui/kit/treewidget.h"
#include "ui/kit/verticalscrollarea.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTabBar>
#include <QUuid>

namespace {
const QColor red(255, 0, 0);

// A validator that accepts exactly one text.
class OnlyValidator : public QValidator
{
public:
    // Keeps its own copy of the text, so a temporary string may be passed in.
    explicit OnlyValidator(const QString& accepted)
        : m_accepted(accepted)
    {}
    State validate(QString& input, int&) const override
    {
        // Intermediate, not Invalid, because Qt's line edit refuses typed input that its validator
        // calls Invalid. This way a wrong text can be entered and stay, and the widget has
        // something to judge.
        return input == m_accepted ? Acceptable : Intermediate;
    }

private:
    QString m_accepted;
};

// Finds the timer by its interval of 1000 ms, since it is not reachable otherwise from here. Gives
// null if the box has no such timer, so callers check the result first.
QTimer* longPressTimer(DoubleSpinBox* box)
{
    // Direct children only, which leaves out timers that belong to widgets inside the box.
    const auto timers = box->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer* timer : timers) {
        if (timer->interval() == 1000)
            return timer;
    }
    return nullptr;
}

// Pixels of the pure red frame along the widget's left edge.
int redFramePixels(QWidget* widget)
{
    const QImage image = grabImage(widget);
    // Two columns over the full height: a field 44 pixels tall offers 88 pixels, so the limit of
    // 20 used by the tests leaves a wide margin.
    return countPixels(image, QRect(0, 0, 2, image.height()), red, 8);
}
} // namespace

class TestInputWidgets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void spinBoxSetUp_data();
    void spinBoxSetUp();
    void spinBoxDecimalKey_data();
    void spinBoxDecimalKey();
    void spinBoxSignals();
    void spinBoxLongPress();
    void spinBoxArrowsFollowPalette();
    void invalidInputIsFramedRed();
    void textChangesKeepingTheValidityPostNothing();
    void fieldJudgedBeforeItIsShownIsFramedAsJudged();
    void comboBoxValues();
    void comboBoxValidation();
    void comboBoxIcons();
    void comboBoxPopupListMadeAtFirstUse_data();
    void comboBoxPopupListMadeAtFirstUse();
    void lineEditCompletionsAndEscape();
    void tabBarOnlyWithChoice();
    void checkBoxIndicator();
    void scrollAreaWidensToContent();
    void treeArrowsOnlyOnParents();
    void splitterHandlesAreKitGrips();
    void dateEditUsesKitCalendar();
};

void TestInputWidgets::initTestCase()
{
    // Set on the application, so it reaches every widget the tests create later, including popups.
    qApp->setStyleSheet(GlobalConfiguration::instance()->styleSheet());
}

void TestInputWidgets::cleanupTestCase()
{
    qApp->setStyleSheet(QString());
}

void TestInputWidgets::spinBoxSetUp_data()
{
    QTest::addColumn<QList<double>>("arguments");
    QTest::addColumn<QList<double>>("expected"); // minimum, maximum, value, step
    // The arguments are minimum, value, maximum and step, so the value sits in the middle while
    // the expected list puts it third. Limits given the wrong way round are sorted: 6, 1, -4 gives
    // the range -4 to 6 with the value still 1.
    QTest::newRow("ordered") << QList<double>{-4, 1, 6, 0.1} << QList<double>{-4, 6, 1, 0.1};
    QTest::newRow("swapped") << QList<double>{6, 1, -4, 0.1} << QList<double>{-4, 6, 1, 0.1};
    QTest::newRow("swapped 10") << QList<double>{10, 5, 0, 0.5} << QList<double>{0, 10, 5, 0.5};
}

void TestInputWidgets::spinBoxSetUp()
{
    QFETCH(QList<double>, arguments);
    QFETCH(QList<double>, expected);
    DoubleSpinBox box(arguments[0], arguments[1], arguments[2], arguments[3]);
    QCOMPARE(box.minimum(), expected[0]);
    QCOMPARE(box.maximum(), expected[1]);
    QCOMPARE(box.value(), expected[2]);
    QCOMPARE(box.singleStep(), expected[3]);
    QCOMPARE(box.contextMenuPolicy(), Qt::PreventContextMenu);
    QVERIFY(longPressTimer(&box));

    // The default one keeps the spin box defaults.
    DoubleSpinBox plain;
    // A plain Qt box supplies the expected defaults, so none of Qt's numbers are repeated here.
    QDoubleSpinBox reference;
    QCOMPARE(plain.minimum(), reference.minimum());
    QCOMPARE(plain.maximum(), reference.maximum());
    QCOMPARE(plain.singleStep(), reference.singleStep());

    // The range is widened first, because a spin box clamps whatever it is given to its limits.
    box.setRange(0, 1e9);
    box.setScale(1000000);
    // Scales of zero and below must be ignored. The scale stays at 1000000, so 2500000 is stored
    // as 2.5 and read back as 2500000.
    box.setScale(0);
    box.setScale(-3);
    box.setScaledValue(2500000);
    QCOMPARE(box.value(), 2.5);
    QCOMPARE(box.scaledValue(), 2500000.0);
}

void TestInputWidgets::spinBoxDecimalKey_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Either decimal key must produce the separator of the box's locale, so that users need not
    // know which one it is.
    QTest::newRow("German, period key") << QLocale(QLocale::German, QLocale::Germany)
                                        << QStringLiteral("2.5") << QStringLiteral("2,5");
    QTest::newRow("German, comma key") << QLocale(QLocale::German, QLocale::Germany)
                                       << QStringLiteral("2,5") << QStringLiteral("2,5");
    QTest::newRow("English, comma key") << QLocale(QLocale::English, QLocale::UnitedStates)
                                        << QStringLiteral("2,5") << QStringLiteral("2.5");
}

void TestInputWidgets::spinBoxDecimalKey()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    DoubleSpinBox box(0, 1, 10, 0.1);
    box.setLocale(locale);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    // With the old text selected, the typed one replaces it instead of being added to it.
    box.selectAll();
    QTest::keyClicks(&box, typed);
    // Compared before Return, while the text is still as typed; committing it formats it anew, as
    // the 3.90 in the signals test shows.
    QCOMPARE(box.text(), shown);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.value(), 2.5);
}

void TestInputWidgets::spinBoxSignals()
{
    DoubleSpinBox box(-10, 0, 10, 0.1);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QStringList events;
    // The three overloads of editingFinished write into one list, so the comparison below checks
    // their order as well as their arguments.
    connect(&box, qOverload<const QString&>(&DoubleSpinBox::editingFinished), this,
            [&](const QString& text) { events << QStringLiteral("text ") + text; });
    connect(&box, qOverload<double>(&DoubleSpinBox::editingFinished), this,
            [&](double value) { events << QStringLiteral("double %1").arg(value); });
    connect(&box, qOverload<int>(&DoubleSpinBox::editingFinished), this,
            [&](int value) { events << QStringLiteral("int %1").arg(value); });
    QSignalSpy whole(&box, qOverload<int>(&DoubleSpinBox::valueChanged));

    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("3.9"));
    QTest::keyClick(&box, Qt::Key_Return);
    // One Return gives one round of signals: the formatted text with two decimals, the exact
    // value, and the whole part of it.
    QCOMPARE(events, (QStringList{QStringLiteral("text 3.90"), QStringLiteral("double 3.9"),
                                  QStringLiteral("int 3")}));
    // The last emission is read because the value may already change while the text is being
    // typed.
    QCOMPARE(whole.last().at(0).toInt(), 3);
    box.setValue(-2.7);
    // The fraction is cut off toward zero: -2.7 gives -2, where rounding down or to the nearest
    // would give -3.
    QCOMPARE(whole.last().at(0).toInt(), -2);
}

void TestInputWidgets::spinBoxLongPress()
{
    DoubleSpinBox box(0, 50, 100, 1);
    // The width is fixed so the presses below fall where they should: x = 190 is 10 pixels from
    // the right edge, x = 5 is near the left one, and x = 100 is far from both.
    box.resize(200, 40);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTimer* timer = longPressTimer(&box);
    QVERIFY(timer);

    // Only presses on an arrow, within 20 pixels of either edge, start it.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(100, 20));
    QVERIFY(!timer->isActive());
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(190, 20));
    QVERIFY(timer->isActive());
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(190, 20));
    QVERIFY(!timer->isActive());

    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(5, 20));
    QVERIFY(timer->isActive());
    // The pointer leaving while the button is still down must also stop the timer, or the box
    // would go on stepping unattended.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&box, &leave);
    QVERIFY(!timer->isActive());
    // Ends the press begun above, so the next one starts with no button held.
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(5, 20));

    // Held on the up arrow, the box steps again with every tick.
    const double before = box.value();
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(190, 20));
    QSignalSpy ticks(timer, &QTimer::timeout);
    // wait() runs the event loop, without which the timer could not fire. The limit of five
    // seconds is far above its interval of one.
    QVERIFY(ticks.wait(5000));
    QVERIFY(box.value() > before);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(190, 20));
}

void TestInputWidgets::spinBoxArrowsFollowPalette()
{
    DoubleSpinBox box(0, 5, 10, 1);
    box.setStyleSheet(QStringLiteral("QDoubleSpinBox { color: #00a000; }"));
    box.resize(200, 40);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Read after the box is shown, since a style sheet's colour reaches the palette when the
    // widget is polished.
    const QColor arrow = box.palette().color(QPalette::ButtonText);
    QImage image = grabImage(&box);
    // Two 16 pixel squares, each 7 pixels from its edge, since 200 - 23 + 16 = 193, and centred in
    // the height, since (40 - 16) / 2 = 12.
    const QRect down(7, 12, 16, 16);
    const QRect up(200 - 23, 12, 16, 16);
    QVERIFY(countPixels(image, down, arrow, 10) > 20);
    QVERIFY(countPixels(image, up, arrow, 10) > 20);

    box.setButtonSymbols(QAbstractSpinBox::NoButtons);
    image = grabImage(&box);
    // Without buttons the place of the down arrow must hold no trace of the arrow's colour.
    QCOMPARE(countPixels(image, down, arrow, 10), 0);
}

namespace {
// Counts the style and font changes a widget receives.
class RestyleCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Both kinds count, because re-styling a widget can reach it as either of them.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            ++count;
        // False passes the event on, so the widget still handles it and counting changes nothing.
        return false;
    }
};
} // namespace

// A page that fills many fields at once (an import of hundreds of cables) must not re-style a
// field for every text: each re-styling posts events, and each post scans the queue.
void TestInputWidgets::textChangesKeepingTheValidityPostNothing()
{
    QWidget window;
    // The window brings its own rule for the property, so the outcome does not hang on the
    // application's style sheet.
    window.setStyleSheet(QStringLiteral("*[validInput=\"false\"] { border: 2px solid red; }"));
    auto* edit = new LineEdit(&window);
    OnlyValidator validator(QStringLiteral("ok"));
    edit->setValidator(&validator);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RestyleCounter counter;
    // Installed after the window is shown, so the styling that comes with the first show is not
    // counted.
    edit->installEventFilter(&counter);
    for (int i = 0; i < 50; ++i)
        edit->setText(QStringLiteral("no %1").arg(i));
    // Posted events must be delivered before the count is read, or a re-styling still in the queue
    // would go unseen.
    QCoreApplication::processEvents();
    // An empty field already fails this validator, so all 50 texts leave the verdict at false and
    // none is a change.
    QCOMPARE(counter.count, 0);
    QCOMPARE(edit->property("validInput"), QVariant(false));
    // A change of the validity re-styles the field.
    edit->setText(QStringLiteral("ok"));
    QCoreApplication::processEvents();
    QVERIFY(counter.count > 0);
    QCOMPARE(edit->property("validInput"), QVariant(true));
}

// A field filled and judged while its window was never shown (a page that builds its widgets
// hidden) is not re-styled then, and still shows its judgement once shown, either way.
void TestInputWidgets::fieldJudgedBeforeItIsShownIsFramedAsJudged()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    OnlyValidator validator(QStringLiteral("ok"));
    auto* bad = new LineEdit(&window);
    auto* good = new LineEdit(&window);
    for (LineEdit* edit : {bad, good}) {
        edit->setMinimumSize(150, 44);
        layout->addWidget(edit);
        edit->setValidator(&validator);
    }
    bad->setText(QStringLiteral("no"));
    good->setText(QStringLiteral("no"));
    // This field goes from invalid to valid while still hidden, so a frame left over from the
    // first verdict would show up below.
    good->setText(QStringLiteral("ok"));
    QCOMPARE(bad->property("validInput"), QVariant(false));
    QCOMPARE(good->property("validInput"), QVariant(true));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(redFramePixels(bad) > 20);
    QCOMPARE(redFramePixels(good), 0);
    // Once shown, a change of the judgement re-styles the field at once.
    bad->setText(QStringLiteral("ok"));
    good->setText(QStringLiteral("no"));
    // Grabbed without running the event loop in between, so the new look has to be in place when
    // setText() returns.
    QCOMPARE(redFramePixels(bad), 0);
    QVERIFY(redFramePixels(good) > 20);
}

void TestInputWidgets::invalidInputIsFramedRed()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* box = new DoubleSpinBox(0, 1, 10, 1, &window);
    auto* edit = new LineEdit(&window);
    auto* combo = new ComboBox(&window);
    combo->addItem(QStringLiteral("one"), QStringLiteral("one"));
    combo->addItem(QStringLiteral("two"), QStringLiteral("two"));
    for (QWidget* widget :
         {static_cast<QWidget*>(box), static_cast<QWidget*>(edit), static_cast<QWidget*>(combo)}) {
        // A least height gives the strip along the left edge enough pixels for the frame to be
        // counted.
        widget->setMinimumSize(150, 44);
        layout->addWidget(widget);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The validator sees the text as the box shows it, with two decimals, so the value 1 passes as
    // "1.00" and 2 fails as "2.00".
    OnlyValidator spinValidator(QStringLiteral("1.00"));
    box->setValidator(&spinValidator);
    QVERIFY(box->updateValidInput());
    box->setValue(2);
    QCOMPARE(box->property("validInput"), QVariant(false));
    QVERIFY(redFramePixels(box) > 20);
    box->setValue(1);
    QCOMPARE(box->property("validInput"), QVariant(true));
    QCOMPARE(redFramePixels(box), 0);

    OnlyValidator editValidator(QStringLiteral("ok"));
    edit->setValidator(&editValidator);
    // Setting the validator judges the present text at once: the field is still empty and is not
    // "ok", so it is framed with no edit made.
    QCOMPARE(edit->property("validInput"), QVariant(false));
    QVERIFY(redFramePixels(edit) > 20);
    // Typing is never blocked.
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("nok"));
    QCOMPARE(edit->text(), QStringLiteral("nok"));
    edit->setText(QStringLiteral("ok"));
    QCOMPARE(edit->property("validInput"), QVariant(true));
    QCOMPARE(redFramePixels(edit), 0);

    OnlyValidator comboValidator(QStringLiteral("two"));
    // The second argument names the item role whose data is judged. The first item is current and
    // holds "one", so it fails until the second is chosen.
    combo->setValidator(&comboValidator, Qt::UserRole);
    QCOMPARE(combo->property("validInput"), QVariant(false));
    QVERIFY(redFramePixels(combo) > 20);
    combo->setCurrentIndex(1);
    QCOMPARE(combo->property("validInput"), QVariant(true));

    // A disabled invalid input is not framed.
    edit->setText(QStringLiteral("bad"));
    QVERIFY(redFramePixels(edit) > 20);
    // The text is still wrong here; disabling alone must take the frame away.
    edit->setEnabled(false);
    QCOMPARE(redFramePixels(edit), 0);

    saveTestImage(grabImage(&window), QStringLiteral("invalid-inputs.png"));
}

void TestInputWidgets::comboBoxValues()
{
    ComboBox combo;
    combo.addItem(QStringLiteral("a"), 0.11);
    combo.addItem(QStringLiteral("b"), 0.1000001);
    combo.addItem(QStringLiteral("c"), QStringLiteral("text"));
    // Numbers match within a small tolerance: 0.1 finds 0.1000001, which is off by 0.0000001,
    // while 0.105, about 0.005 away from both numbers, finds nothing and gives -1.
    QCOMPARE(combo.indexOfValue(0.1), 1);
    QCOMPARE(combo.indexOfValue(0.11), 0);
    QCOMPARE(combo.indexOfValue(0.105), -1);
    QCOMPARE(combo.indexOfValue(5), -1);

    combo.setItemEnabled(1, false);
    // A QComboBox that was given no other model holds a QStandardItemModel, whose items carry the
    // enabled flag.
    auto* model = qobject_cast<QStandardItemModel*>(combo.model());
    QVERIFY(model);
    QVERIFY(!model->item(1)->isEnabled());
    // There is no row 7 among three items; the call must simply have no effect.
    combo.setItemEnabled(7, false);
}

void TestInputWidgets::comboBoxPopupListMadeAtFirstUse_data()
{
    QTest::addColumn<bool>("viewTakenFirst");
    QTest::addColumn<int>("column");
    QTest::newRow("opened by a click") << false << 0;
    QTest::newRow("list view taken and sized first") << true << 0;
    QTest::newRow("second column set before") << false << 1;
}

// A box that was never opened holds no popup; the list view made later is the one every
// caller was given, keeps what they set on it, and shows the box's column.
void TestInputWidgets::comboBoxPopupListMadeAtFirstUse()
{
    QFETCH(bool, viewTakenFirst);
    QFETCH(int, column);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* combo = new ComboBox(&window);
    layout->addWidget(combo);
    // The box's own model, as the screens fill it.
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    QVERIFY(model);
    model->setColumnCount(2);
    for (const QString& name : {QStringLiteral("first"), QStringLiteral("second")}) {
        combo->addItem(name);
        // count() - 1 is the row just added. The second column holds the same name in capitals, so
        // the text shown later tells which column was used.
        model->setItem(combo->count() - 1, 1, new QStandardItem(name.toUpper()));
    }
    if (column > 0)
        combo->setModelColumn(column);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->repaint();
    // Checked after a repaint, so painting the closed box must not make the view either. The case
    // with a column set beforehand is left out.
    if (column == 0)
        QVERIFY(combo->findChildren<QAbstractItemView*>().isEmpty());

    // A QPointer turns null if its view is deleted, so the later comparison notices a list that
    // was thrown away and replaced.
    QPointer<QListView> taken;
    // Wider than the box by an odd amount, so the popup cannot reach this width merely by matching
    // the box.
    const int width = combo->width() + 123;
    if (viewTakenFirst) {
        taken = combo->listView();
        taken->setMinimumWidth(width);
    }
    QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, combo->rect().center());
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 5000);
    QCOMPARE(view, static_cast<QAbstractItemView*>(combo->listView()));
    // A plain list view with the styled delegate, not QComboBox's own view.
    QCOMPARE(view->metaObject(), &QListView::staticMetaObject);
    // Two lines around the rows, as on every screen: the popup's frame and, inside it, the
    // list's own style sheet border.
    auto* popup = qobject_cast<QFrame*>(view->window());
    QVERIFY(popup && popup != &window);
    QVERIFY2(popup->frameWidth() >= 1, "the popup has no frame of its own");
    QVERIFY2(view->frameWidth() >= 1, "the list has no border of its own");
    // The view starts right where the popup's frame ends, so the two lines lie side by side with
    // no gap.
    QCOMPARE(view->x(), popup->frameWidth());
    const QImage picture = popup->grab().toImage();
    const QRgb base = view->palette().color(QPalette::Base).rgb();
    // The view's geometry is relative to the popup, so this height fits the picture of the popup.
    // Halfway down keeps clear of the corners.
    const int middle = view->geometry().center().y();
    QVERIFY2(picture.pixel(0, middle) != base, "the popup's frame is not drawn");
    QVERIFY2(picture.pixel(view->x(), middle) != base, "the list's border is not drawn");
    if (viewTakenFirst) {
        QCOMPARE(view, static_cast<QAbstractItemView*>(taken.data()));
        QCOMPARE(view->minimumWidth(), width);
        QVERIFY(view->width() >= width);
    }
    // The rows are those of the box's column; the second is chosen by keys (a click right after
    // the click that opened the popup is taken for the end of that click).
    QVERIFY(view->visualRect(model->index(1, column)).isValid());
    // The first item is current when the popup opens, so one step down reaches the second and
    // Return takes it.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 5000);
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->currentText(),
             column > 0 ? QStringLiteral("SECOND") : QStringLiteral("second"));
    // Closing the popup must not replace the view, or pointers that callers keep would go stale.
    QCOMPARE(view, static_cast<QAbstractItemView*>(combo->listView()));
}

void TestInputWidgets::comboBoxValidation()
{
    ComboBox combo;
    const QUuid uuid = QUuid::createUuid();
    // The three items hold a QUuid, a number and a string under the same role. A validator works
    // on text, so each kind has to be turned into its text form first.
    combo.addItem(QStringLiteral("uuid"));
    combo.setItemData(0, uuid, Qt::UserRole + 1);
    combo.addItem(QStringLiteral("number"));
    combo.setItemData(1, 42, Qt::UserRole + 1);
    combo.addItem(QStringLiteral("word"));
    combo.setItemData(2, QStringLiteral("plain"), Qt::UserRole + 1);

    OnlyValidator byUuid(uuid.toString());
    combo.setValidator(&byUuid, Qt::UserRole + 1);
    QVERIFY(combo.updateValidInput());
    combo.setCurrentIndex(1);
    QVERIFY(!combo.updateValidInput());

    OnlyValidator byNumber(QStringLiteral("42"));
    // The second item is current, so its 42 is judged as "42" as soon as the validator is set,
    // without a change of index.
    combo.setValidator(&byNumber, Qt::UserRole + 1);
    QCOMPARE(combo.property("validInput"), QVariant(true));
    QCOMPARE(combo.validationRole(), int(Qt::UserRole + 1));

    OnlyValidator byText(QStringLiteral("plain"));
    combo.setValidator(&byText, Qt::UserRole + 1);
    combo.setCurrentIndex(2);
    QCOMPARE(combo.property("validInput"), QVariant(true));
}

void TestInputWidgets::comboBoxIcons()
{
    // Colours from the palette alone.
    qApp->setStyleSheet(QString());
    ComboBox combo;
    QPalette palette = combo.palette();
    palette.setColor(QPalette::Text, QColor(0, 0, 200));
    palette.setColor(QPalette::Button, QColor(200, 200, 0));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(90, 90, 90));
    combo.setPalette(palette);
    // A plain white image, so any other colour read back from the icon can come only from
    // recolouring.
    QImage white(12, 12, QImage::Format_ARGB32);
    white.fill(Qt::white);
    combo.addItem(QStringLiteral("one"));
    combo.setItemIcon(0, QIcon(QPixmap::fromImage(white)));
    // Reads the middle pixel, away from the edges, where scaling could blend colours.
    auto centre = [&](QIcon::Mode mode) {
        return combo.itemIcon(0).pixmap(QSize(12, 12), mode).toImage().pixelColor(6, 6);
    };
    // Each icon mode has its own source: the text colour when normal, the button colour when
    // selected, and the disabled group's text colour when disabled.
    QCOMPARE(centre(QIcon::Normal), QColor(0, 0, 200));
    QCOMPARE(centre(QIcon::Selected), QColor(200, 200, 0));
    QCOMPARE(centre(QIcon::Disabled), QColor(90, 90, 90));

    combo.setRecolorIcons(false);
    // The icon is set again after the switch, so the test says nothing about icons that were
    // recoloured earlier.
    combo.setItemIcon(0, QIcon(QPixmap::fromImage(white)));
    QCOMPARE(centre(QIcon::Normal), QColor(Qt::white));
    qApp->setStyleSheet(GlobalConfiguration::instance()->styleSheet());
}

void TestInputWidgets::lineEditCompletionsAndEscape()
{
    LineEdit edit;
    edit.setCompletions({QStringLiteral("b"), QStringLiteral("c")});
    QVERIFY(edit.completer());
    QCOMPARE(edit.completer()->caseSensitivity(), Qt::CaseInsensitive);
    QCOMPARE(edit.completer()->completionMode(), QCompleter::PopupCompletion);
    edit.addCompletions({QStringLiteral("a"), QStringLiteral("b")});
    // Matching ignores case but the check for duplicates does not: the second "b" is dropped while
    // "B" is added. New entries go to the end, in the order given.
    edit.addCompletion(QStringLiteral("B"));
    auto* model = qobject_cast<QStringListModel*>(edit.completer()->model());
    QVERIFY(model);
    QCOMPARE(model->stringList(), (QStringList{QStringLiteral("b"), QStringLiteral("c"),
                                               QStringLiteral("a"), QStringLiteral("B")}));

    // An existing completer is used as it is.
    LineEdit own;
    auto* completer = new QCompleter(QStringList{QStringLiteral("x")}, &own);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    own.setCompleter(completer);
    // Adding a word must reuse the completer that is already there, with its case sensitivity
    // untouched, rather than put a fresh one in its place.
    own.addCompletion(QStringLiteral("y"));
    QCOMPARE(own.completer(), completer);
    QCOMPARE(completer->caseSensitivity(), Qt::CaseSensitive);

    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy cancel(&edit, &LineEdit::cancelKeyPressed);
    QSignalSpy finished(&edit, qOverload<const QString&>(&LineEdit::editingFinished));
    QTest::keyClick(&edit, Qt::Key_Escape);
    QCOMPARE(cancel.count(), 1);
    QTest::keyClicks(&edit, QStringLiteral("value"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), QStringLiteral("value"));
}

void TestInputWidgets::tabBarOnlyWithChoice()
{
    BaseTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("one"));
    // The tab widget is never shown, so isVisible() would be false in every case; isHidden() tells
    // whether the bar itself was hidden.
    QVERIFY(tabs.tabBar()->isHidden());
    tabs.addTab(new QWidget, QStringLiteral("two"));
    QVERIFY(!tabs.tabBar()->isHidden());
    // Going back from two tabs to one must hide the bar again, not just adding the first.
    tabs.removeTab(0);
    QVERIFY(tabs.tabBar()->isHidden());
}

void TestInputWidgets::checkBoxIndicator()
{
    CheckBox box(QStringLiteral("Right to left"));
    box.setLayoutDirection(Qt::RightToLeft);
    box.resize(200, 30);
    // At a height of 30 the square is 28 wide and keeps 2 pixels to the right edge, 200 - 28 - 2 =
    // 170. Left to right it moves to x = 2.
    QCOMPARE(box.indicatorRect(), QRect(170, 2, 28, 28));
    box.setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(box.indicatorRect(), QRect(2, 2, 28, 28));
    box.resize(200, 60);
    // At a height of 60 the square measures 32. Its top fits the same sum as before, half the
    // spare height plus one: (60 - 32) / 2 + 1 = 15, and above (30 - 28) / 2 + 1 = 2.
    QCOMPARE(box.indicatorRect(), QRect(2, 15, 32, 32));

    // The box images in the button-text colour; the check mark adds to them.
    box.setStyleSheet(box.styleSheet() + QStringLiteral(" QCheckBox { color: #b00060; }"));
    box.resize(200, 40);
    // The box is never shown, so it has to be polished by hand before the style sheet's colour can
    // be read from its palette.
    box.ensurePolished();
    const QColor ink = box.palette().color(QPalette::ButtonText);
    QCOMPARE(ink, QColor(0xb0, 0x00, 0x60));
    const int unchecked = countPixels(grabImage(&box), box.indicatorRect(), ink, 40);
    box.setChecked(true);
    const int checked = countPixels(grabImage(&box), box.indicatorRect(), ink, 40);
    QVERIFY2(unchecked > 50, qPrintable(QString::number(unchecked)));
    // Must exceed the empty box by a clear margin, so small differences in edge smoothing do not
    // pass for a check mark.
    QVERIFY2(checked > unchecked + 30,
             qPrintable(QStringLiteral("%1 %2").arg(checked).arg(unchecked)));
}

void TestInputWidgets::scrollAreaWidensToContent()
{
    VerticalScrollArea area;
    auto* content = new QWidget;
    auto* inner = new QWidget(content);
    inner->setMinimumSize(300, 100);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(inner);
    area.setWidget(content);
    area.resize(400, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(content->minimumSizeHint().width() >= 300);
    // The width may follow only after layout events have run, so the comparison is retried.
    QTRY_COMPARE(area.minimumWidth(), content->minimumSizeHint().width());
    QCOMPARE(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A tall content shows the bar, which the area makes room for.
    inner->setMinimumHeight(2000);
    QTRY_VERIFY(area.verticalScrollBar()->isVisible());
    QTRY_COMPARE(area.minimumWidth(),
                 content->minimumSizeHint().width() + area.verticalScrollBar()->width());
}

void TestInputWidgets::treeArrowsOnlyOnParents()
{
    TreeWidget tree;
    tree.setStyleSheet(QStringLiteral("QTreeWidget { color: #00a050; }"));
    tree.setHeaderHidden(true);
    auto* parent = new QTreeWidgetItem(&tree, {QStringLiteral("folder")});
    new QTreeWidgetItem(parent, {QStringLiteral("file")});
    auto* leaf = new QTreeWidgetItem(&tree, {QStringLiteral("leaf")});
    tree.resize(300, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QColor ink = tree.palette().color(QPalette::Text);

    auto branchPixels = [&](QTreeWidgetItem* item) {
        // The row is looked up at every call, since expanding an item moves those below it.
        const QRect row = tree.visualItemRect(item);
        const QImage image = grabImage(tree.viewport());
        // Covers the first indentation step of the row, left of a top-level item's text, so
        // letters in the same colour are not counted.
        return countPixels(image, QRect(0, row.top(), tree.indentation(), row.height()), ink, 40);
    };
    QVERIFY(branchPixels(parent) > 3);
    QCOMPARE(branchPixels(leaf), 0);
    const QImage collapsed = grabImage(tree.viewport());
    tree.expandItem(parent);
    const QRect row = tree.visualItemRect(parent);
    const QRect branch(0, row.top(), tree.indentation(), row.height());
    // An expanded parent must look different in the arrow's place; how the arrow changes is left
    // open.
    QVERIFY(grabImage(tree.viewport()).copy(branch) != collapsed.copy(branch));
    QCOMPARE(branchPixels(parent->child(0)), 0);
}

void TestInputWidgets::splitterHandlesAreKitGrips()
{
    Splitter splitter;
    splitter.setOrientation(Qt::Vertical);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.setHandleWidth(12);
    splitter.resize(200, 200);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    // QSplitter keeps the handle at index 0 hidden, so between two widgets the one to use is
    // number 1.
    auto* handle = qobject_cast<SplitterHandle*>(splitter.handle(1));
    QVERIFY(handle);
    QVERIFY(handle->hasMouseTracking());

    QPalette palette = splitter.palette();
    // Two colours that are easy to tell apart: the grip is drawn in the text colour at rest and in
    // the highlight colour under the pointer.
    palette.setColor(QPalette::Text, QColor(0, 0, 220));
    palette.setColor(QPalette::Highlight, QColor(230, 120, 0));
    splitter.setPalette(palette);
    QVERIFY(countPixels(grabImage(handle), QColor(0, 0, 220), 40) > 5);
    QEvent enter(QEvent::Enter);
    // The events are sent straight to the handle, so the result does not depend on where the real
    // pointer is.
    QApplication::sendEvent(handle, &enter);
    QVERIFY(handle->isHovered());
    QVERIFY(countPixels(grabImage(handle), QColor(230, 120, 0), 40) > 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(handle, &leave);
    QVERIFY(!handle->isHovered());
}

void TestInputWidgets::dateEditUsesKitCalendar()
{
    DateEdit edit;
    QVERIFY(edit.calendarPopup());
    QVERIFY(qobject_cast<CalendarWidget*>(edit.calendarWidget()));
    edit.resize(200, 40);
    const QColor ink = edit.palette().color(QPalette::ButtonText);
    // The triangle sits in the right part, 0.75 to 0.25 of the height from the right edge.
    const QRect triangle(200 - 30, 16, 20, 12);
    // Grabbing renders the widget without showing it, so there is no window to wait for here.
    QImage image = grabImage(&edit);
    QVERIFY(countPixels(image, triangle, ink, 10) > 10);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestInputWidgets)
#include "tst_inputwidgets.moc"
