/*
 * Keeps the list of named scenes and gives each scene its surroundings: a cable and task to show,
 * a main window or an empty stage of fixed size, and waits that keep events running. Making a new
 * main window or stage deletes the previous ones, while a hosted widget merely hides them and is
 * kept by the context. The functions after that check pictures and texts, and put dialogs into the
 * picture, as these are windows of their own and missing from a grab of the window below. For
 * modal dialogs, shootModal must be called before the dialog opens, as its timer works from inside
 * the dialog's event loop.
 */
#include "scenes.h"

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// The list is created on first use. Scenes register from static initialisers in other source
// files, whose order is not fixed, so a plain global list might not exist yet when the first one
// arrives.
QList<Scene>& registry()
{
    static QList<Scene> scenes;
    return scenes;
}

} // namespace

// A name that is already taken leaves the earlier scene in place and returns false, so a lookup by
// name is unambiguous.
bool SceneRegistry::add(const Scene& scene)
{
    if (find(scene.name))
        return false;
    registry().append(scene);
    return true;
}

// The order is that of registration; between source files it depends on the order of their static
// initialisation.
const QList<Scene>& SceneRegistry::all()
{
    return registry();
}

// The pointer leads into the list itself, and a later add can move the entries, so it should not
// be held across registrations. An unknown name gives null.
const Scene* SceneRegistry::find(const QString& name)
{
    for (const Scene& scene : registry()) {
        if (scene.name == name)
            return &scene;
    }
    return nullptr;
}

SceneContext::SceneContext() = default;

// The windows go first, as they may still use what the context keeps for them, such as the folder
// of a PDF on view.
SceneContext::~SceneContext()
{
    dropShown();
    releaseKept();
}

bool SceneContext::prepareFixtures(QString* error)
{
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("K-2041");
    spec.location = QStringLiteral("Riverside substation");
    spec.jointPhases = {1000};
    m_cable = GuiTest::buildCable(spec);
    if (!m_cable) {
        *error = QStringLiteral("the fixture cable could not be built");
        return false;
    }
    // The catalogue's longest insulation and termination at both ends, so that every scene
    // shows the widest texts a station can hold.
    CableManager* cables = CoreContext::instance()->cableManager();
    // Compares names by their number of characters, not by their drawn width. Starting at -1 lets
    // even an empty name count, the first of several equally long ones wins, and a list without
    // entries gives a null id.
    const auto longest = [](const auto& entries) {
        QUuid id;
        int length = -1;
        for (const auto* entry : entries) {
            if (entry && entry->name().size() > length) {
                length = entry->name().size();
                id = entry->id();
            }
        }
        return id;
    };
    m_cable->setSwitchgearA(longest(cables->switchGears()));
    m_cable->setSwitchgearB(longest(cables->switchGears()));
    m_cable->setTerminationA(longest(cables->terminators()));
    m_cable->setTerminationB(longest(cables->terminators()));
    // The task below is given just the cable's id, so the stations are saved before it is built.
    if (!cables->saveCable(m_cable)) {
        *error = QStringLiteral("the fixture cable's stations could not be saved");
        return false;
    }
    m_task = GuiTest::buildTask({m_cable->id(), {}, true});
    if (!m_task) {
        *error = QStringLiteral("the fixture task could not be built");
        return false;
    }
    return true;
}

// Deleting a null pointer does nothing, so this may be called with one, both or neither of the
// windows present.
void SceneContext::dropShown()
{
    delete m_mainWindow.data();
    delete m_stage.data();
}

MainWindow* SceneContext::newMainWindow()
{
    dropShown();
    m_mainWindow = new MainWindow;
    // A minimum size of the window's own could keep resize from reaching Width x Height, and
    // commonPictureCheck rejects a picture of any other size.
    m_mainWindow->setMinimumSize(0, 0);
    m_mainWindow->resize(Width, Height);
    m_mainWindow->showNormal();
    m_shown = m_mainWindow.data();
    return m_mainWindow;
}

void SceneContext::host(QWidget* widget)
{
    // Only the hosted widget is on the screen: the main window an earlier scene left (with its
    // pop-ups or tutorial) would be checked as part of this scene.
    if (m_mainWindow)
        m_mainWindow->hide();
    if (m_stage)
        m_stage->hide();
    // Changing a window flag hides a widget that is already shown, so this comes before show().
    widget->setWindowFlag(Qt::FramelessWindowHint);
    widget->resize(Width, Height);
    widget->show();
    // From here on the context shares ownership and the widget is deleted with its last owner. The
    // caller must not delete it or host it a second time, as each call creates a new, independent
    // owner.
    keep(std::shared_ptr<QWidget>(widget));
    m_shown = widget;
}

// The stage is returned without being shown, so a scene can fill it first and then call show()
// itself.
QWidget* SceneContext::newStage()
{
    dropShown();
    m_stage = new QWidget;
    m_stage->setObjectName(QStringLiteral("sceneStage"));
    m_stage->setAttribute(Qt::WA_StyledBackground);
    m_stage->setAutoFillBackground(true);
    m_stage->resize(Width, Height);
    m_shown = m_stage.data();
    return m_stage;
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0, and one that comes true in the last round still counts. The file and line serve
// the message about a wait that ran out.
bool SceneContext::waitFor(const std::function<bool()>& condition, int timeoutMs, const char* file,
                           int line)
{
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            QTextStream(stdout) << "    a wait of " << timeoutMs << " ms ran out after "
                                << clock.elapsed() << " ms at "
                                << QFileInfo(QFile::decodeName(file)).fileName() << ":" << line
                                << Qt::endl;
            return false;
        }
        // Conditions often depend on timers or queued signals, which need events to be processed
        // in this thread. The short sleep keeps the loop from using a whole processor core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void SceneContext::runEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

void SceneContext::settle()
{
    // Each pass may ask for the next: a layout moves a widget, a scroll area answers later.
    for (int pass = 0; pass < 3; ++pass) {
        // Pending layout requests of all widgets are delivered first, so the events processed next
        // already meet the new geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// The size is tested first, which also makes reading the first pixel valid. The scan takes every
// second pixel in both directions and ends at the first that differs, so it runs to the end just
// for a picture that looks blank.
QString commonPictureCheck(const QImage& picture)
{
    if (picture.size() != QSize(SceneContext::Width, SceneContext::Height))
        return QStringLiteral("the picture is %1 x %2, not %3 x %4")
            .arg(picture.width())
            .arg(picture.height())
            .arg(SceneContext::Width)
            .arg(SceneContext::Height);
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            if (picture.pixel(x, y) != first)
                return QString();
        }
    }
    return QStringLiteral("the picture is of one colour");
}

QString checkShownTextsWhole(QWidget* widget)
{
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // A wrapped label grows downwards, so its height is compared with what the text needs at
        // the present width. Without wrapping it is the width that can be too small.
        const bool cut = label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                           : label->width() < label->minimumSizeHint().width();
        if (cut)
            return QStringLiteral("\"%1\" is cut off").arg(label->text());
    }
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty() &&
            button->width() < button->fontMetrics().horizontalAdvance(button->text()))
            return QStringLiteral("the button \"%1\" is cut off").arg(button->text());
    }
    return QString();
}

BaseSidebarWidget* sidebarPanel(SceneContext& context, const QString& title)
{
    if (!context.mainWindow())
        return nullptr;
    for (BaseSidebarWidget* panel : context.mainWindow()->findChildren<BaseSidebarWidget*>()) {
        if (panel->title() == title)
            return panel;
    }
    return nullptr;
}

// Accepts a null panel, as sidebarPanel returns when it finds none, and then gives the plain
// picture.
QImage grabWithPanelDialog(SceneContext& context, BaseSidebarWidget* panel)
{
    QImage picture = context.shown()->grab().toImage();
    QDialog* dialog = panel ? panel->expertDialog() : nullptr;
    if (!dialog || !dialog->isVisible())
        return picture;
    // Both positions are on the screen, so their difference is the place within the window: a
    // dialog at (400, 250) over a window at (100, 50) is drawn at (300, 200).
    const QPoint at = dialog->geometry().topLeft() - context.mainWindow()->geometry().topLeft();
    QPainter painter(&picture);
    painter.drawImage(at, dialog->grab().toImage());
    return picture;
}

QImage composeDialog(QWidget* window, QWidget* dialog, QRect* dialogRect)
{
    return composeDialog(window->grab().toImage(), dialog, dialogRect);
}

QImage composeDialog(const QImage& below, QWidget* dialog, QRect* dialogRect)
{
    QImage picture = below.convertToFormat(QImage::Format_RGB32);
    const QImage dialogPicture = dialog->grab().toImage();
    // A grab does not contain the window's frame, so a strip with the title is drawn in its place.
    // Dialog and strip are centred as one: with a picture 1000 high, a dialog of 400 and a strip
    // of 20, the dialog starts at 310 and the strip at 290, which leaves 290 above and below.
    const int strip = dialog->fontMetrics().height() + 6;
    const QPoint topLeft((picture.width() - dialogPicture.width()) / 2,
                         (picture.height() - dialogPicture.height() + strip) / 2);
    QPainter painter(&picture);
    const QRect title(topLeft.x(), topLeft.y() - strip, dialogPicture.width(), strip);
    painter.fillRect(title, QColor(60, 70, 90));
    painter.setPen(Qt::white);
    painter.setFont(dialog->font());
    painter.drawText(title.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     dialog->windowTitle());
    painter.drawImage(topLeft, dialogPicture);
    painter.setPen(QColor(60, 70, 90));
    // A one-pixel pen draws the right and bottom edges just outside the rectangle's size, hence
    // the reduction by 1. The rectangle reported to the caller is the full one and includes the
    // strip.
    painter.drawRect(
        QRect(title.topLeft(), QSize(dialogPicture.width(), strip + dialogPicture.height()))
            .adjusted(0, 0, -1, -1));
    *dialogRect =
        QRect(title.topLeft(), QSize(dialogPicture.width(), strip + dialogPicture.height()));
    return picture;
}

// Returns at once with a shot that is still empty; the timer fills it after the caller has opened
// the dialog. The callbacks are copied, but the context is held by reference and has to outlive
// the timer.
std::shared_ptr<DialogShot> shootModal(SceneContext& context,
                                       const std::function<bool(QWidget*)>& accepts,
                                       const std::function<QString(QWidget*)>& inspect,
                                       const std::function<void(QWidget*)>& finish, int timeoutMs,
                                       const std::function<QImage(QWidget*, QRect*)>& compose)
{
    auto shot = std::make_shared<DialogShot>();
    context.keep(shot);
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=, &context] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A dialog that is not accepted counts as not there yet, so polling goes on until it is
        // ready or the time is up.
        if (dialog && !accepts(dialog))
            dialog = nullptr;
        if (!dialog && clock->elapsed() < timeoutMs)
            return;
        // Stopped before events are processed below, or the timer could fire again and handle the
        // same dialog twice. It is deleted later because this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        if (!dialog) {
            shot->fault = QStringLiteral("the dialog did not open");
            // A dialog that never became what was waited for would hold the scene in its
            // own loop for good.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shot->fault =
                    QStringLiteral("\"%1\" did not get ready in time").arg(modal->windowTitle());
                modal->close();
            }
            return;
        }
        // Let its layout settle before the picture.
        QCoreApplication::processEvents();
        shot->title = dialog->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            shot->text = box->text();
        shot->fault = inspect(dialog);
        shot->picture = compose ? compose(dialog, &shot->dialogRect)
                                : composeDialog(context.mainWindow(), dialog, &shot->dialogRect);
        // Comes last, as it may close the dialog; title, text and picture have been copied by
        // then.
        finish(dialog);
    });
    timer->start(50);
    return shot;
}
