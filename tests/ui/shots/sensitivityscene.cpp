// The sensitivity check screen opened through the main window on a task with a fake PD device,
// its filter editors open and the band pass switched on.

#include "scenes.h"

#include "guifixtures.h"

#include "cables/cable.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/squarepushbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/sensitivity.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/settings/filterconfigcontainerwidget.h"

#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace {

constexpr int Timeout = 20000;

SensitivityCheck::Sensitivity* sensitivityScreen(SceneContext& context)
{
    return context.mainWindow()
               ? qobject_cast<SensitivityCheck::Sensitivity*>(context.mainWindow()->currentScreen())
               : nullptr;
}

bool prepareSensitivity(SceneContext& context, QString* error)
{
    const GuiTest::FakeDevice pd = GuiTest::addFakeDevice(
        QStringLiteral("fakepd"), QStringLiteral("PD sensitivity"), QStringLiteral("S-PD-SENS"));
    if (!pd.managed) {
        *error = QStringLiteral("no PD device could be added");
        return false;
    }
    GuiTest::TaskSpec spec;
    spec.cableId = context.cable()->id();
    spec.devices = {pd.uuid};
    if (!GuiTest::buildTask(spec)) {
        *error = QStringLiteral("no task for the sensitivity check");
        return false;
    }
    MainWindow* window = context.newMainWindow();
    window->showSensitivityCheck();
    if (!SceneContext::waitFor([&] { return sensitivityScreen(context) != nullptr; }, Timeout)) {
        *error = QStringLiteral("the sensitivity check screen did not open");
        return false;
    }
    // The screen makes its plot and panels in the passes after it shows.
    if (!SceneContext::waitFor([&] { return sensitivityScreen(context)->isBuilt(); }, Timeout)) {
        *error = QStringLiteral("the sensitivity check screen was not built");
        return false;
    }
    SensitivityCheck::ModeWidget* mode = sensitivityScreen(context)->modeWidget();
    QTest::mouseClick(mode->filterSettingsButton(), Qt::LeftButton);
    SensitivityCheck::FilterConfigContainerWidget* filters = mode->filterContainer();
    if (!SceneContext::waitFor(
            [filters] { return filters->height() >= filters->sizeHint().height(); }, 3000)) {
        *error = QStringLiteral("the filter editors get %1 of %2 pixels in height")
                     .arg(filters->height())
                     .arg(filters->sizeHint().height());
        return false;
    }
    // The band pass switched on, as the operator does with its box (the denoiser is on from
    // the start, the averager stays off).
    SensitivityCheck::FilterConfigWrapperWidget* bandPass = filters->wrappers().at(0);
    QTest::mouseClick(bandPass->enableBox(), Qt::LeftButton, {},
                      bandPass->enableBox()->indicatorRect().center());
    if (!bandPass->fields()->isEnabled()) {
        *error = QStringLiteral("the band pass did not switch on");
        return false;
    }
    // The side bar scrolls: bring the editors into view.
    for (QWidget* w = filters->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(filters, 0, 0);
            break;
        }
    }
    QCoreApplication::processEvents();
    return true;
}

QString checkSensitivity(const QImage& picture, SceneContext& context)
{
    SensitivityCheck::Sensitivity* screen = sensitivityScreen(context);
    if (!screen || !screen->isVisible())
        return QStringLiteral("the sensitivity check screen is not shown");
    SensitivityCheck::FilterConfigContainerWidget* filters =
        screen->modeWidget()->filterContainer();
    for (auto* wrapper : filters->wrappers()) {
        if (!wrapper->isVisible())
            return QStringLiteral("a filter editor is hidden");
    }
    // The band pass and the denoiser are on: their fields take input, the averager's do not,
    // and the denoiser's symbols are drawn.
    const auto wrappers = filters->wrappers();
    for (int i = 0; i < wrappers.size(); ++i) {
        const bool on = i < 2;
        if (wrappers.at(i)->fields()->isEnabled() != on ||
            wrappers.at(i)->enableBox()->isChecked() != on)
            return QStringLiteral("filter %1 is %2").arg(i).arg(on ? "off" : "on");
    }
    for (int row = 0; row < 3; ++row) {
        auto* icon =
            wrappers.at(1)->fields()->findChild<QLabel*>(QStringLiteral("fftIcon%1").arg(row));
        if (!icon || !icon->isVisible())
            return QStringLiteral("the denoiser's symbol %1 is not shown").arg(row + 1);
        const QRect area(icon->mapTo(context.shown(), QPoint()), icon->size());
        const QImage part = picture.copy(area);
        const QRgb background = part.pixel(0, 0);
        int drawn = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                drawn += part.pixel(x, y) != background ? 1 : 0;
        if (drawn < part.width() * part.height() / 20)
            return QStringLiteral("the denoiser's symbol %1 is not drawn").arg(row + 1);
    }
    // The editors are drawn: their area is not of one colour.
    const QRect area(filters->mapTo(context.shown(), QPoint()), filters->size());
    const QImage part = picture.copy(area);
    if (part.isNull())
        return QStringLiteral("the filter editors are outside the picture");
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (part.pixel(x, y) != part.pixel(0, 0))
                return QString();
        }
    }
    return QStringLiteral("the filter editors are not drawn");
}

const bool registered = SceneRegistry::add(
    {QStringLiteral("sensitivity-filters"),
     QStringLiteral("The sensitivity check screen with the filter editors open and the "
                    "band pass on"),
     prepareSensitivity,
     checkSensitivity,
     {}});

} // namespace
