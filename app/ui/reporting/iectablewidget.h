#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class Label;
class QHBoxLayout;
class QTableWidget;
class Task;

// The IEC summary page of the reporting screen: one row per summary quantity, one column per
// phase, filled from a calculation on the background worker. Three rows give the PD maximum at
// a multiple k of U0; the operator steps each k in the table or types it into a small dialog,
// which stores it as a setting and in the task and recalculates.
class IecTableWidget : public QWidget
{
    Q_OBJECT
public:
    struct RowInfo
    {
        // Source text with "%1" for the SI prefix and "%2" for the factor.
        const char* title = nullptr;
        bool adjustable = false;
        double factor = 0.0;
        Label* label = nullptr;
        QString prefix;
    };

    static constexpr double MaximumFactor = 10.0;
    static constexpr double MinimumFactor = 0.0;
    static constexpr double FactorStep = 0.1;

    explicit IecTableWidget(QWidget* parent = nullptr);

    void setTask(Task* task);
    Task* task() const { return m_task; }

    // delta 0 asks for the value in a dialog; rows other than the adjustable ones do nothing.
    void changeVoltageFactor(int row, double delta);
    static QString rowLabelText(const RowInfo& row);
    void setRowFactor(RowInfo& row, double factor);

    QTableWidget* table() const { return m_table; }
    const QList<RowInfo>& rows() const { return m_rows; }

public slots:
    void startRefreshData();
    void onFinishRefreshData();

private:
    void buildTable();
    void startCalculation(QVector<double> factors);
    QWidget* adjustableTitle(int row);

    QHBoxLayout* m_layout = nullptr;
    QTableWidget* m_table = nullptr;
    QList<RowInfo> m_rows;
    QPointer<Task> m_task;
    double m_maximumFactor = MaximumFactor;
    double m_minimumFactor = MinimumFactor;
    double m_factorStep = FactorStep;
};
