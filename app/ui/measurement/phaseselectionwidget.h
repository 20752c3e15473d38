#pragma once

#include "devices/manageddeviceuuid.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QWidget>

class QFormLayout;

// One row per physical input of a device, each with a combo box of the cable phases it may
// carry. Emits the resulting mapping (physical phase -> cable phase) whenever the operator
// changes it; a mapping handed back by the device that equals the shown one is ignored, so the
// round trip through the device ends here.
class PhaseSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PhaseSelectionWidget(const ManagedDeviceUuid& managedDeviceUuid,
                                  QWidget* parent = nullptr);
    ~PhaseSelectionWidget() override;

    void populate(const QMap<int, QString>& physicalPhases, bool offerAllPhases, bool ppOnly);
    void selectPhase(int physicalPhase, int logicalPhase);
    void setPhaseOptionEnabled(int physicalPhase, int logicalPhase, bool enabled);

    ManagedDeviceUuid managedDeviceUuid() const { return m_managedDeviceUuid; }
    QHash<int, int> phaseMapping() const { return m_mapping; }

signals:
    void phaseMappingChanged(const QHash<int, int>& mapping, const ManagedDeviceUuid& uuid);

public slots:
    void setPhaseMapping(const QHash<int, int>& phaseMapping, const ManagedDeviceUuid& uuid);
    void computePhaseMapping();

private:
    struct Ui
    {
        QFormLayout* formLayout = nullptr;
    };

    class ComboBox* rowOf(int physicalPhase) const;

    Ui* ui;
    ManagedDeviceUuid m_managedDeviceUuid;
    QHash<int, int> m_mapping;
};
