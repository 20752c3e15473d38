#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class AbstractChannel;
class CheckBox;
class Label;
class Measurement;
class QGridLayout;

// One entry of the report side bar's measurement lists: the phase, operating mode, test
// voltage, time and chunk count of a measurement, and a check box that marks it for the
// report. The VWD and leakage-current entries differ only in the channels they count and the
// flag they write.
class MeasurementListItem : public QWidget
{
    Q_OBJECT
public:
    int phaseId() const { return m_phase; }
    int operationMode() const { return m_operationMode; }
    QUuid measurementUuid() const;
    Measurement* measurement() const { return m_measurement; }

    void setSelected(bool selected);
    void setChecked(bool checked);

    CheckBox* checkBox() const { return m_checkBox; }
    QList<Label*> labels() const;

signals:
    void selectionChanged(bool selected);
    void clicked();

protected:
    MeasurementListItem(const QString& formName, QWidget* parent);

    // Builds the form and fills it from the measurement; called once by the entry's own
    // constructor.
    void setUp(Measurement* measurement);
    void writeFlagAndNotify(bool checked);

    virtual bool readFlag() const = 0;
    virtual void writeFlag(bool flag) = 0;
    // The channels whose chunks count for the phase.
    virtual QList<const AbstractChannel*> countedChannels(int phase) const = 0;

    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void fill();

    int m_operationMode = -1;
    Measurement* m_measurement = nullptr;
    int m_phase = -1;
    bool m_focusedByPress = false;

    QGridLayout* m_gridLayout = nullptr;
    CheckBox* m_checkBox = nullptr;
    Label* m_iconLabel = nullptr;
    Label* m_opModeLabel = nullptr;
    Label* m_voltageLabel = nullptr;
    Label* m_dateTimeLabel = nullptr;
    Label* m_eventCountIcon = nullptr;
    Label* m_eventCountLabel = nullptr;
};

// An entry of the VWD list; its check box is the measurement's VWD flag.
class VwdMeasurementListItem : public MeasurementListItem
{
    Q_OBJECT
public:
    explicit VwdMeasurementListItem(Measurement* measurement, QWidget* parent = nullptr);

    bool isFlagged() const;

public slots:
    void onVwdCheckBoxChanged();

protected:
    bool readFlag() const override;
    void writeFlag(bool flag) override;
    QList<const AbstractChannel*> countedChannels(int phase) const override;
};

// An entry of the leakage-current list; its check box is the measurement's leakage-current
// flag.
class LeakCurrentMeasurementListItem : public MeasurementListItem
{
    Q_OBJECT
public:
    explicit LeakCurrentMeasurementListItem(Measurement* measurement, QWidget* parent = nullptr);

public slots:
    void onLeakCurrentCheckBoxChanged();

protected:
    bool readFlag() const override;
    void writeFlag(bool flag) override;
    QList<const AbstractChannel*> countedChannels(int phase) const override;
};
