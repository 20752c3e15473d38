#pragma once

// The first-generation pages as the program gets them: built by the device's createWidget into a
// window's layout. The device is the real device object, never connected, where the test plays
// the measuring device and answers the store itself.

#include "common/parameterhandler.h"
#include "device/corvane.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

struct PageWindow
{
    PageWindow()
        : layout(new QVBoxLayout(&window))
    {
        window.resize(1100, 780);
    }

    // The page of the type that createWidget put into the layout last; null when it built none.
    template <typename Page> Page* build(Corvane& device, int type)
    {
        const int before = layout->count();
        device.createWidget(type, layout);
        if (layout->count() == before)
            return nullptr;
        return qobject_cast<Page*>(layout->itemAt(layout->count() - 1)->widget());
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QWidget window;
    QVBoxLayout* layout;
};

// The device object never connected: writes wait until the test answers them with
// store()->update. (Its protocol thread keeps running: the device deletes itself when that
// thread ends.)
inline std::unique_ptr<Corvane> offlineDevice(const QVariantHash& settings = {})
{
    auto device = std::make_unique<Corvane>();
    device->initialize();
    device->setSettings(settings);
    return device;
}

// With CORVANE_PAGE_PICTURES naming a folder, the widget's picture goes there as <name>.png, for
// looking at the page as a user sees it.
inline void keepPicture(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVANE_PAGE_PICTURES");
    if (!folder.isEmpty() && widget)
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
