#pragma once

#include "ui/kit/basesidebarwidget.h"

#include <QList>
#include <QMetaObject>

class CalibrationViewModel;
class CheckBox;
class ComboBox;
class Label;
class LineEdit;
class QButtonGroup;
class QFrame;
class QGridLayout;
class QVBoxLayout;
class RadioButton;

// The "Calibration Setup" panel: length or v/2 as the source of the distance scale, that value,
// the calibrator's nominal charge and the distance cursor switch. It mirrors the bound view
// model; lengths are metres and velocities the full v in m/s in every signal and slot, whatever
// the display unit system.
class CalibrationModeWidget : public BaseSidebarWidget
{
    Q_OBJECT
public:
    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        QGridLayout* gridLayout = nullptr;
        RadioButton* radioLength = nullptr;
        RadioButton* radioVelocity = nullptr;
        QFrame* line = nullptr;
        Label* labelCalibrationType = nullptr;
        LineEdit* editCalibrationValue = nullptr;
        Label* label_5 = nullptr;
        ComboBox* chargeComboBox = nullptr;
        QFrame* line_2 = nullptr;
        CheckBox* distanceCursorCheckbox = nullptr;
        QButtonGroup* groupCalibrationMode = nullptr;
    };

    explicit CalibrationModeWidget(QWidget* parent = nullptr);
    ~CalibrationModeWidget() override;

    void setViewModel(CalibrationViewModel* viewModel);
    int calibrationMode() const { return m_mode; }
    // Whether the length or v/2 field holds a value it takes (or the one the measurement
    // holds, as shown). When it does not, the field takes
    // the focus and its message (what it takes) shows beside it and in the status line.
    bool checkValueForStart();
    const Ui& ui() const { return *m_ui; }

signals:
    void lengthChanged(double length);
    void nominalChargeChanged(double charge);
    void velocityChanged(double velocity);
    void calibrationModeChanged(int mode);
    void showDistanceCursor(bool visible);

public slots:
    void setCalibrationMode(int mode);
    void setLength(double length);
    void setNominalCharge(double charge);
    void setVelocity(double velocity);
    void onEditCalibrationValueEditingFinished();
    void onRadioLengthToggled(bool checked);
    void onRadioVelocityToggled(bool checked);
    void onChargeComboBoxCurrentIndexChanged(int index);

private:
    void setupUi();
    void showValue(double value);

    Ui* m_ui = nullptr;
    double m_length = 0.0;
    double m_halfVelocity = 0.0;
    // The text the field was last given from the measurement.
    QString m_shownText;
    int m_mode = 0;
    CalibrationViewModel* m_viewModel = nullptr;
    QList<QMetaObject::Connection> m_viewModelConnections;
};
