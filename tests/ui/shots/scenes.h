#pragma once

// Scenes of the picture program: each puts the program (usually the real main window at
// 1280 x 800 on the real core, with fixture cables and a task) into a state, the program grabs
// the window into "<scene>.png", and the scene checks the picture's pixels. Scenes register
// themselves by name from their own source files, so later screens add theirs:
//
//   static const bool registered = SceneRegistry::add({
//       QStringLiteral("my-screen"), QStringLiteral("what it shows"),
//       [](SceneContext& context, QString* error) { ...; return true; },
//       [](const QImage& picture, SceneContext& context) { return QString(); /* or a fault */ }});

#include "ui/mainwindow.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUuid>

class BaseSidebarWidget;

#include <functional>
#include <memory>

class Cable;
class ManagedDevice;
class Task;
class QWidget;

class SceneContext
{
public:
    static constexpr int Width = 1280;
    static constexpr int Height = 800;

    SceneContext();
    ~SceneContext();

    // Builds the fixture cable and task the scenes share.
    bool prepareFixtures(QString* error);

    // A new main window at 1280 x 800, shown offscreen; the one before is deleted.
    MainWindow* newMainWindow();
    MainWindow* mainWindow() const { return m_mainWindow; }
    // A new empty page at 1280 x 800 with the program's style, for kit widgets on their own.
    QWidget* newStage();

    // Shows the widget alone in a window of its own at 1280 x 800 until the next scene starts;
    // it is then what the scene grabs. The main window stays, hidden: a live measurement runs in it.
    template <typename Widget> Widget* hostAlone(Widget* widget)
    {
        host(widget);
        return widget;
    }

    // What the scene grabs: the stage, the main window or the widget hosted alone, whichever
    // the scene made last.
    QWidget* shown() const { return m_shown; }

    Cable* cable() const { return m_cable; }
    Task* task() const { return m_task; }

    // Runs the event loop until the condition holds or the time is up; true when it held. A
    // wait that runs out says so on the program's output, with the place that waited, so a
    // scene that failed under load names what it waited for.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE());
    // Runs the event loop for that long, for what no state tells the end of (a Qt Quick
    // scene's next frames, a layout pass that moves arrows).
    static void runEventsFor(int ms);
    // Carries out the layouts and the events already asked for (a page just shown, a scroll
    // area told to show a widget), without waiting for anything new.
    static void settle();

    // Resources a scene keeps until the next scene starts (a peer process, devices).
    void keep(std::shared_ptr<void> resource) { m_kept.append(std::move(resource)); }
    void releaseKept() { m_kept.clear(); }

private:
    void dropShown();
    void host(QWidget* widget);

    QPointer<MainWindow> m_mainWindow;
    QPointer<QWidget> m_stage;
    QPointer<QWidget> m_shown;
    Cable* m_cable = nullptr;
    Task* m_task = nullptr;
    QList<std::shared_ptr<void>> m_kept;
};

struct Scene
{
    QString name;
    QString description;
    // Puts the program into the scene's state with bounded waits; false with the reason when
    // it could not.
    std::function<bool(SceneContext&, QString*)> prepare;
    // The scene's own check of the picture: an empty text when it passes, else the fault.
    std::function<QString(const QImage&, SceneContext&)> check;
    // How the picture is made; the shown widget's grab when not set.
    std::function<QImage(SceneContext&)> grab;
};

class SceneRegistry
{
public:
    static bool add(const Scene& scene);
    static const QList<Scene>& all();
    static const Scene* find(const QString& name);
};

// The main window's measuring screen during a live measurement of the fixture task against the
// PD device peer, which keeps streaming until the next scene.
bool prepareLiveMeasurement(SceneContext& context, QString* error);
// What a live scene changes of that measurement.
struct LiveOptions
{
    // PD records that hold the pulse pairs of PD sites (the peer's "pulse_pairs" settings) and
    // charge records with their charges; the plain streaming records when empty.
    QJsonObject pulsePairs;
    // The operation mode the measurement starts in.
    int operationMode = 0;
    // The main window's screen the measurement runs on: 4 measuring, 6 pinpointing.
    int screenIndex = 4;
    // The task also holds a fake HV source that measures its voltage and current.
    bool withHvSource = false;
    // Or a real HV source, made by this function as a managed device (at its peer); once it is
    // open, `prepareHvSource` sets it up for the measurement. A real source reports ready by
    // itself once its voltage is up.
    std::function<ManagedDevice*(SceneContext&, QString*)> makeHvSource;
    std::function<bool(ManagedDevice*, QString*)> prepareHvSource;
    // The test voltage the top bar reads (volts); 0 for the peer's LiveTestVoltage.
    double testVoltage = 0.0;
};
bool prepareLiveMeasurementWith(SceneContext& context, QString* error, const LiveOptions& options);

// What the live scenes' peer streams, and so what their screens must show.
// The task's charge calibration, coulombs per unit of the device's full scale: a calibrator of
// 100 pC read as charge words of 12000 x 256 (a 32-bit word of full scale 2^31).
constexpr double LiveChargeCalibrationFactor = 1e-10 / (12000.0 * 256.0 / 2147483648.0);
// The peak test voltage (volts) and its frequency (hertz): half the input's full scale behind
// the peer's divider of 20 kV per full scale, at the frequency of the peer's test-voltage words.
constexpr double LiveTestVoltage = 10000.0;
constexpr double LiveFrequency = 200.0;
// The PD sites of the pulse-pair scenes, metres from the measuring end of the fixture cable, and
// how far a located event may lie from its site, as a share of the cable length.
const QList<double>& livePdSites();
constexpr double LiveSiteTolerance = 0.02;
// Options of a live scene whose PD records hold the pulse pairs of the sites on the fixture
// cable, high enough to be located, and whose charge records hold their charges.
LiveOptions pulsePairOptions(SceneContext& context);

// Checks of what a live screen shows; each returns the fault, or an empty text.
// The top bar's value tiles: the charge between 1 pC and 1 uC, the test voltage within 20 % of
// the scenario's, the frequency within 5 % of it, each a number with its unit.
QString checkLiveValues(MainWindow* window, double testVoltage = LiveTestVoltage);
// Texts of the kinds that must be shown whole (line edits, buttons, spin boxes, combo boxes and
// the page's height): the first one wider than its widget, or an empty text.
QString checkTextsWhole(QWidget* page);
// Every visible plot of the widget: each curve that holds data lies inside its axes (not cut
// off at a ceiling); with `requireData`, some curve of each plot holds data spread over its x
// axis (more than one x value).
QString checkCurvesInsideAxes(QWidget* widget, bool requireData);
// Every PD site has a located event among the positions (metres), and no position lies off the
// sites.
QString checkLocatedSites(const QList<double>& positions, double cableLength);

// The checks every picture passes: its size and that it is not of one colour.
QString commonPictureCheck(const QImage& picture);
// The first visible text of the widget that does not show whole (a label or button narrower
// than its text, a wrapping label lower than its lines), as the fault; empty when none.
QString checkShownTextsWhole(QWidget* widget);
// The measuring screen's layout check of the measuring scenes: no sideways scrolling, the page
// and control-panel buttons whole, the side bar within 3/10 of the width, the task band whole.
QString checkMeasuringScreenLayout(SceneContext& context);

// The main window's picture with the side-bar panel's expert dialog drawn where it stands, when
// it is open.
QImage grabWithPanelDialog(SceneContext& context, BaseSidebarWidget* panel);
// The main window's side-bar panel of that title (a device's name), null when there is none.
BaseSidebarWidget* sidebarPanel(SceneContext& context, const QString& title);

// The window's picture with the dialog drawn centred over it under a title strip, as a window
// manager would draw it (offscreen there is none); `dialogRect` receives where it lies.
QImage composeDialog(QWidget* window, QWidget* dialog, QRect* dialogRect);
// The same over a picture made before (a window with a dialog over it already).
QImage composeDialog(const QImage& below, QWidget* dialog, QRect* dialogRect);

// A picture taken from inside a modal dialog's own loop, and what was found wrong there.
struct DialogShot
{
    QImage picture;
    QRect dialogRect;
    QString title;
    QString text;
    QString fault;
};

// Takes the picture from inside the next modal widget that `accepts` takes, within the timeout:
// `inspect` may act on it and gives a fault (or an empty text), the picture is made by
// `compose` (the dialog over the main window when not set), and `finish` ends the dialog.
std::shared_ptr<DialogShot> shootModal(SceneContext& context,
                                       const std::function<bool(QWidget*)>& accepts,
                                       const std::function<QString(QWidget*)>& inspect,
                                       const std::function<void(QWidget*)>& finish, int timeoutMs,
                                       const std::function<QImage(QWidget*, QRect*)>& compose = {});
