#pragma once

#include "core/singleton.h"

#include <QObject>

// The modes the program runs in at this moment. Devices receive them with their settings, so
// every change is announced and the device manager hands the new values on.
class ProgramModes : public QObject, public Singleton<ProgramModes>
{
    Q_OBJECT
public:
    using Singleton<ProgramModes>::instance;

    bool isExpertMode() const { return m_expertMode; }
    bool isServiceMode() const { return m_serviceMode; }
    bool isProductionMode() const { return m_productionMode; }
    bool isDevelopMode() const { return m_developMode; }

public slots:
    void setExpertMode(bool enabled);
    void setServiceMode(bool enabled);
    void setProductionMode(bool enabled);
    void setDevelopMode(bool enabled);

signals:
    void modesChanged();

private:
    friend class Singleton<ProgramModes>;
    ProgramModes() = default;
    ~ProgramModes() override = default;

    void change(bool& flag, bool enabled);

    bool m_expertMode = false;
    bool m_serviceMode = false;
    bool m_productionMode = false;
    bool m_developMode = false;
};
