#pragma once

#include "ui/kit/basesidebarwidget.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QVariant>

class ComboBox;
class DoubleSpinBox;
class Label;
class PushButton;
class QGridLayout;
class QStandardItemModel;
class SquarePushButton;

namespace SensitivityCheck {

class FilterConfigContainerWidget;
class ModeWidgetViewModel;

// The "Sensitivity Check Setup" panel: the level of the injected pulses, where they were
// injected, the filter editors and the Filter button. The sensitivity screen edits the level in
// a combo (kind 0); the report side bar shows it read-only with a lock (kind 1).
class ModeWidget : public BaseSidebarWidget
{
    Q_OBJECT
public:
    ModeWidget(ModeWidgetViewModel* viewModel, int levelEditorKind, QWidget* parent = nullptr);

    QList<QPair<int, QVariant>> parameters() const;
    void setParameters(const QList<QPair<int, QVariant>>& parameters);
    double sensitivityLevel() const;
    // Changes with any filter setting, the level or the location.
    QByteArray filterFingerprint() const;
    bool isParameterLocked() const;
    void setLevelVisible(bool visible);

    ComboBox* levelCombo() const { return m_levelCombo; }
    DoubleSpinBox* levelSpinBox() const { return m_levelSpinBox; }
    ComboBox* locationCombo() const { return m_locationCombo; }
    QGridLayout* grid() const { return m_grid; }
    PushButton* filterButton() const { return m_filterButton; }
    SquarePushButton* filterSettingsButton() const { return m_filterSettingsButton; }
    SquarePushButton* lockButton() const { return m_lockButton; }
    FilterConfigContainerWidget* filterContainer() const { return m_filterContainer; }

signals:
    void sensitivityLevelChanged(double level);
    void measuredAtChanged(bool measuredAtFarEnd);
    void startFilter();
    void parameterChanged(int semantic, const QVariant& value);

public slots:
    void setFilterButtonEnabled(bool enabled);
    void setSensitivityLevel(double level);
    void setMeasuredAt(bool measuredAtFarEnd);
    void notifySensitivityLevelChanged(int index);
    void notifyMeasuredAtChanged(int index);
    void toggleSensitivityLevelPadding(bool morePadding);
    void toggleLockedParameter(bool lockParameter);

private:
    void buildContent();

    int m_levelEditorKind;
    ModeWidgetViewModel* m_viewModel;
    Label* m_levelLabel = nullptr;
    ComboBox* m_levelCombo = nullptr;
    QStandardItemModel* m_levelModel = nullptr;
    DoubleSpinBox* m_levelSpinBox = nullptr;
    ComboBox* m_locationCombo = nullptr;
    QStandardItemModel* m_locationModel = nullptr;
    QGridLayout* m_grid = nullptr;
    SquarePushButton* m_lockButton = nullptr;
    PushButton* m_filterButton = nullptr;
    SquarePushButton* m_filterSettingsButton = nullptr;
    FilterConfigContainerWidget* m_filterContainer = nullptr;
};

} // namespace SensitivityCheck
