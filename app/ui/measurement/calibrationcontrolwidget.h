#pragma once

#include <QStringList>
#include <QWidget>

class PushButton;
class QVBoxLayout;

// What the calibration and sensitivity screens can do next, derived from whether the devices
// measure and whether unsaved data exists.
enum class ControlState
{
    Idle = 0,
    Running = 1,
    DataToSave = 2,
};
Q_DECLARE_METATYPE(ControlState)

// The start/stop and save buttons at the bottom of the calibration and sensitivity-check
// sidebars. Whether start means start or stop is the screen's decision; the panel only turns
// clicks into signals and shows the state.
class CalibrationControlWidget : public QWidget
{
    Q_OBJECT
public:
    // Mode 0 shows the calibration's texts, mode 1 the sensitivity check's.
    explicit CalibrationControlWidget(int mode, QWidget* parent = nullptr);
    ~CalibrationControlWidget() override;

    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        PushButton* saveButton = nullptr;
        QWidget* widget = nullptr;
        QVBoxLayout* verticalLayout_2 = nullptr;
        PushButton* startButton = nullptr;
    };
    const Ui& ui() const { return *m_ui; }
    ControlState state() const;

signals:
    void start();
    void save();
    void stateChanged(ControlState state);

public slots:
    void dataChanged();
    void dataSaved(int semantic, const QStringList& devicesWithoutData = {});
    void setStartButtonEnabled(bool enabled);
    void setIsMeasuring(bool measuring);
    void onStartButtonClicked();
    void onSaveButtonClicked();

private:
    void setupUi();

    Ui* m_ui = nullptr;
    int m_mode = 0;
    bool m_measuring = false;
    bool m_unsavedData = false;
};
