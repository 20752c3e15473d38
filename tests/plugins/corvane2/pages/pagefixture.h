#pragma once

// The pages as the program gets them: built by the device's createWidget into a window's layout.
// The device is the real device object, either at the PD device peer (../connecteddevice.h) or
// offline, with its protocol thread stopped, where the test plays the measuring device and
// answers the device store itself; or a page stands on two bare stores, where nothing confirms a
// write until the test does.

#include "common/parameterhandler.h"
#include "device/corvane_v2.h"

#include <QLayout>
#include <QSharedPointer>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

// A layout that notes, for each widget added, what a function of it read at that moment.
class RecordingLayout : public QVBoxLayout
{
public:
    RecordingLayout(QWidget* parent, std::function<QString(QWidget*)> look)
        : QVBoxLayout(parent)
        , m_look(std::move(look))
    {}
    void addItem(QLayoutItem* item) override
    {
        if (item->widget())
            seen.append(m_look(item->widget()));
        QVBoxLayout::addItem(item);
    }
    QStringList seen;

private:
    std::function<QString(QWidget*)> m_look;
};

struct PageWindow
{
    PageWindow()
        : layout(new QVBoxLayout(&window))
    {
        window.resize(1100, 780);
    }

    // The page of the type that createWidget put into the layout last; null when it built none.
    template <typename Page> Page* build(Corvane_v2& device, int type)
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

// The device object without its protocol thread: device-store writes wait until the test
// answers them with deviceStore()->update.
inline std::unique_ptr<Corvane_v2> offlineDevice(const QVariantHash& settings = {})
{
    auto device = std::make_unique<Corvane_v2>();
    device->initialize();
    device->setSettings(settings);
    device->protocolThread()->quit();
    device->protocolThread()->wait(10000);
    return device;
}

// Marks the offline device open, as after a connection with accepted versions.
inline void openOffline(Corvane_v2& device)
{
    device.onConnectionChanged(true);
    auto store = device.deviceStore();
    store->update(1007, 23, 0);
    store->update(1006, 11, 0);
    store->update(1008, 23, 0);
    store->update(1009, 2, 0);
    device.onStartupTimer();
}

struct BareStores
{
    BareStores(const QList<int>& userIds, const QList<int>& deviceIds)
        : user(new ParameterHandler(nullptr, QStringLiteral("[test.user]:")))
        , device(new ParameterHandler(nullptr, QStringLiteral("[test.device]:")))
    {
        for (int id : userIds)
            user->add(id, QVariant());
        for (int id : deviceIds)
            device->add(id, QVariant());
    }

    QSharedPointer<ParameterHandler> user;
    QSharedPointer<ParameterHandler> device;
};
