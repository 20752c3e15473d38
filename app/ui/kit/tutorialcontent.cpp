/*
 * Builds the tutorial's header, steps, arrows and controls once, then keeps them lined up with the
 * start menu. layoutItems() places the steps from the menu's item positions, and placeArrows()
 * must follow it, because arrowPoints() reads where the steps ended up. The pair runs on the
 * content's own resize and, through the event filter, once after a burst of menu events. The
 * button and the Escape key both emit closeTutorial, which also enables the menu again.
 */
#include "ui/kit/tutorialcontent.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/tutorialarrow.h"
#include "ui/kit/tutorialitem.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

TutorialContent::TutorialContent(const QSize& size, StartMenu* menu, QWidget* parent)
    : QWidget(parent)
    , m_startMenu(menu)
{
    setObjectName(QStringLiteral("TutorialContent"));
    // Light text on the dimmed layer, in the colour of the tutorial's arrows; a sheet of its own,
    // since the program's sheet colours every label.
    QPalette light = palette();
    light.setColor(QPalette::WindowText, QColor(0xe1, 0xe1, 0xe1));
    setPalette(light);
    setStyleSheet(QStringLiteral("Label, QCheckBox { color: #e1e1e1; background: transparent; }"));

    m_headerLabel = new Label(this);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setAlignment(Qt::AlignCenter);
    m_headerLabel->setTextFormat(Qt::RichText);
    // The header is not in the layout, so its geometry is set by hand here and its width again in
    // resizeEvent().
    m_headerLabel->setGeometry(0, 0, size.width(), HeaderHeight);

    m_continueButton = new PushButton(this);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_continueButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    m_dontShowCheckbox = new CheckBox(this);
    m_dontShowCheckbox->setObjectName(QStringLiteral("dontShowCheckbox"));
    m_dontShowCheckbox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    m_layout = new QVBoxLayout(this);
    // This spacing must stay the layout's first entry: setControlsTop() looks it up at index 0 and
    // changes its height to move both controls.
    m_layout->addSpacing(2 * HeaderHeight);
    m_layout->addWidget(m_continueButton, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_dontShowCheckbox, 0, Qt::AlignHCenter);
    m_layout->addStretch();

    retranslateUi();

    buildSteps();
    createItems();
    // One arrow per step, in the same order, so one index serves both lists. The points are
    // provisional, since no step has been placed yet; placeArrows() sets the real ones later.
    for (int i = 0; i < m_items.size(); ++i) {
        const auto points = arrowPoints(i);
        m_arrows.append(new TutorialArrow(this, points.first, points.second));
    }

    connect(m_continueButton, &QPushButton::clicked, this, &TutorialContent::closeTutorial);
    // Only the setting for later starts changes; the tutorial stays until it is closed.
    connect(m_dontShowCheckbox, &QCheckBox::toggled, this,
            [](bool checked) { GlobalConfiguration::instance()->setShowTutorial(!checked); });

    resize(size);
    if (menu) {
        // The menu is laid out with its screen, often after the tutorial is made.
        menu->installEventFilter(this);
        menu->disableMenu();
        connect(this, &TutorialContent::closeTutorial, menu, &StartMenu::enableMenu);
    }
}

void TutorialContent::buildSteps()
{
    // In the order of the start menu's items; the numbers give the recommended order of work.
    m_stepTexts = QStringList{
        tr("Create a measurement task."),
        tr("Calibrate the PD test circuit."),
        tr("Check systems sensitivity."),
        //: Enter the measurement mode
        tr("Start measuring."),
        tr("Create a report."),
        //: Enter the pinpointing mode
        tr("Start pinpointing."),
        tr("Add a new cable."),
    };
    // Entry i is the number of text i: the last text is step 1 and the first text is step 2. Both
    // lists have to keep the same length.
    m_stepNumbers = QList<int>{2, 3, 4, 5, 6, 7, 1};
}

void TutorialContent::createItems()
{
    for (const QString& text : qAsConst(m_stepTexts)) {
        // indexOf() gives the first match, so the texts must differ from each other, in every
        // translation too, for each to get its own number.
        const int index = m_stepTexts.indexOf(text);
        if (index < 0 || index >= m_stepNumbers.size()) {
            qCritical().noquote() << "[TutorialContent]"
                                  << "description index out of range";
            continue;
        }
        auto* item = new TutorialItem(m_stepNumbers.at(index), text, this);
        item->setObjectName(QStringLiteral("tutorialItem%1").arg(m_items.size()));
        m_items.append(item);
    }
}

QList<QPoint> TutorialContent::menuItemPositions() const
{
    QList<QPoint> positions;
    if (!m_startMenu)
        return positions;
    const QWidget* top = window();
    // mapTo() and mapFrom() need the given widget to be an ancestor, which the shared window is
    // only if the menu is not that window itself. Otherwise the menu's own position is taken as
    // already being in content coordinates.
    const bool sameWindow = m_startMenu->window() == top && top != m_startMenu;
    for (const QPoint& itemPosition : m_startMenu->itemPositions()) {
        if (sameWindow)
            positions.append(mapFrom(top, m_startMenu->mapTo(top, itemPosition)));
        else
            positions.append(m_startMenu->pos() + itemPosition);
    }
    return positions;
}

void TutorialContent::layoutItems()
{
    if (!m_startMenu) {
        qCritical().noquote() << "[TutorialContent]"
                              << "The StartMenu is inaccessible!";
        return;
    }
    const QList<QPoint> positions = menuItemPositions();
    const QList<QSize> sizes = m_startMenu->itemSizes();
    const int count = m_items.size();
    const int middle = (count - 1) / 2;
    // With no menu item to point at, all steps are hidden, and placeArrows() then hides their
    // arrows as well.
    if (positions.isEmpty() || sizes.isEmpty()) {
        for (TutorialItem* item : qAsConst(m_items))
            item->hide();
        return;
    }
    const int top = positions.first().y();
    const int itemWidth = sizes.first().width();
    const int itemHeight = sizes.first().height();
    // The button and the check box go below the menu, where no step and no arrow runs; where
    // the content ends too soon for them, right below the header, above the steps.
    const int controlsHeight = m_continueButton->sizeHint().height() + m_layout->spacing() +
                               m_dontShowCheckbox->sizeHint().height();
    const int belowMenu = top + itemHeight + ControlsGap;
    // For example, a menu top of 500 and items 100 high give 624. Controls 60 high need 684
    // pixels, so they go to 624 in a content 768 high, but to 90 in one only 650 high.
    setControlsTop(belowMenu + controlsHeight <= height() ? belowMenu : HeaderHeight);
    const int step = static_cast<int>(itemHeight * 0.37);
    // The steps form an arch that rises to the middle one and falls again. With a top of 500,
    // items 100 high and seven steps, the y values are 400, 363, 326, 289, 326, 363 and 400.
    int y = top - itemHeight;
    for (int i = 0; i < count; ++i) {
        TutorialItem* item = m_items.at(i);
        item->adjustSize();
        // A step whose menu item is hidden has nothing to point at, so it is not shown.
        if (i < positions.size()) {
            // Centred over its menu item, but never cut off at the content's edges.
            const int centred = positions.at(i).x() + itemWidth / 2 - item->width() / 2;
            // The inner qMax() keeps the upper bound from going negative, so a step wider than the
            // content starts at 0.
            item->move(qBound(0, centred, qMax(0, width() - item->width())), y);
            item->show();
        } else {
            item->hide();
        }
        y += i < middle ? -step : step;
    }
}

void TutorialContent::setControlsTop(int y)
{
    QSpacerItem* spacer = m_layout->itemAt(0) ? m_layout->itemAt(0)->spacerItem() : nullptr;
    if (!spacer)
        return;
    // The layout adds its top margin above the spacer, so it is taken off: y 90 with a margin of 9
    // gives a spacer of 81.
    const int spacing = qMax(0, y - m_layout->contentsMargins().top());
    if (spacer->sizeHint().height() == spacing)
        return;
    spacer->changeSize(0, spacing, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A layout does not notice changeSize() by itself; without this call the controls would stay
    // where they were.
    m_layout->invalidate();
}

std::pair<QPoint, QPoint> TutorialContent::arrowPoints(int index) const
{
    const QList<QPoint> positions = menuItemPositions();
    const QList<QSize> sizes = m_startMenu ? m_startMenu->itemSizes() : QList<QSize>();
    if (positions.isEmpty() || sizes.isEmpty() || index < 0 || index >= positions.size() ||
        index >= m_items.size()) {
        qCritical().noquote()
            << "[TutorialContent]"
            << QStringLiteral("Failed to calculate an arrow for item %1!").arg(index);
        return {QPoint(0, 0), QPoint(0, 0)};
    }
    // Outer arrows leave from the quarter of the step that faces the middle. A step at x 100 and
    // 80 wide starts its arrow at 160 left of the middle, at 120 right of it and at 140 in the
    // middle.
    const TutorialItem* item = m_items.at(index);
    const int middle = (m_items.size() - 1) / 2;
    int startX = item->x() + item->width() / 2;
    if (index < middle)
        startX = item->x() + 3 * item->width() / 4;
    else if (index > middle)
        startX = item->x() + item->width() / 4;
    const QPoint start(startX, item->y() + item->height());
    // The height comes from the first menu item for every arrow, so all heads end level, a fifth
    // of an item below its top.
    const QPoint end(positions.at(index).x() + sizes.first().width() / 2,
                     positions.first().y() + sizes.first().height() / 5);
    return {start, end};
}

bool TutorialContent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_startMenu &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
         event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) &&
        !m_relayoutPending) {
        // The menu places its items after it has been resized; follow once that is done.
        m_relayoutPending = true;
        // The flag merges a burst of events into one queued pass. With this object as the context,
        // Qt drops the call if the content is destroyed before it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_relayoutPending = false;
                layoutItems();
                placeArrows();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TutorialContent::placeArrows()
{
    for (int i = 0; i < m_items.size() && i < m_arrows.size(); ++i) {
        const auto points = arrowPoints(i);
        m_arrows.at(i)->setPoints(points.first, points.second);
        // isHidden() tells whether the step itself was hidden. isVisible() would also be false
        // while the whole content is not yet shown, and the arrows would then be hidden with it.
        m_arrows.at(i)->setVisible(!m_items.at(i)->isHidden());
    }
}

void TutorialContent::retranslateUi()
{
    m_headerLabel->setText(tr("Welcome!<br>Let's start with a short introduction."));
    m_continueButton->setText(tr("Got it - let's get started!"));
    m_dontShowCheckbox->setText(tr("Don't show again."));
}

void TutorialContent::keyPressEvent(QKeyEvent* event)
{
    // The base handler leaves the event ignored, so Escape also travels on to the parent widget.
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        emit closeTutorial();
}

void TutorialContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_headerLabel->resize(event->size().width(), m_headerLabel->height());
    layoutItems();
    placeArrows();
}

void TutorialContent::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
