#pragma once

// The debug page of the Ostra device: the LON trace, the source's ranges, states and messages,
// and manual commands.

#include <QPointer>
#include <QWidget>

class BrantelOstra;

namespace Ostra {

class DebugWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DebugWidget(QWidget* parent = nullptr);

    void setDevice(BrantelOstra* device);

private:
    QPointer<BrantelOstra> m_device;
};

} // namespace Ostra
