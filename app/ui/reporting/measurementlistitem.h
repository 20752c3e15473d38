#pragma once

#include <QList>
#include <QPair>
#include <QUuid>
#include <QWidget>

class AbstractChannel;
class Data;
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
    // What an entry shows of its measurement. The measurement's parameters and channels belong
    // to the background worker: they are read there, never by the entry.
    struct Facts
    {
        int operationMode = -1;
        bool vwd = false;
        bool leakCurrent = false;
        // The first phase (ascending, all phases at once left out) whose counted channels hold
        // chunks, with the largest count among them; phase -1 when no phase qualifies.
        int vwdPhase = -1;
        int vwdCount = 0;
        int leakCurrentPhase = -1;
        int leakCurrentCount = 0;
        // A VLF CR measurement whose HV mean current and voltage both hold data.
        bool hasLeakCurrentData = false;
        // The test voltage of the phase with the largest magnitude; 0 when there is none.
        double testVoltage = 0.0;
    };
    // On the thread that owns the store's parameters and channels.
    static Facts readFacts(const Data& data);
    // The facts of the measurements, read in one job of the background worker that the GUI
    // thread waits for within its bound; neutral facts where that did not work.
    static QList<Facts> factsOf(const QList<Measurement*>& measurements);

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

    // Builds the form and fills it from the facts of the measurement; called once by the
    // entry's own constructor.
    void setUp(Measurement* measurement, const Facts& facts);
    void writeFlagAndNotify(bool checked);
    bool flag() const { return m_flag; }

    // The entry's flag, and its phase with the chunk count, of the facts.
    virtual bool flagOf(const Facts& facts) const = 0;
    virtual QPair<int, int> phaseAndCountOf(const Facts& facts) const = 0;
    virtual void writeFlag(bool flag) = 0;

    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void fill(const Facts& facts);

    int m_operationMode = -1;
    bool m_flag = false;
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
    VwdMeasurementListItem(Measurement* measurement, const Facts& facts, QWidget* parent = nullptr);

    bool isFlagged() const;

public slots:
    void onVwdCheckBoxChanged();

protected:
    bool flagOf(const Facts& facts) const override { return facts.vwd; }
    QPair<int, int> phaseAndCountOf(const Facts& facts) const override
    {
        return qMakePair(facts.vwdPhase, facts.vwdCount);
    }
    void writeFlag(bool flag) override;
};

// An entry of the leakage-current list; its check box is the measurement's leakage-current
// flag.
class LeakCurrentMeasurementListItem : public MeasurementListItem
{
    Q_OBJECT
public:
    explicit LeakCurrentMeasurementListItem(Measurement* measurement, QWidget* parent = nullptr);
    LeakCurrentMeasurementListItem(Measurement* measurement, const Facts& facts,
                                   QWidget* parent = nullptr);

public slots:
    void onLeakCurrentCheckBoxChanged();

protected:
    bool flagOf(const Facts& facts) const override { return facts.leakCurrent; }
    QPair<int, int> phaseAndCountOf(const Facts& facts) const override
    {
        return qMakePair(facts.leakCurrentPhase, facts.leakCurrentCount);
    }
    void writeFlag(bool flag) override;
};
