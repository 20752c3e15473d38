#pragma once

#include <QDialog>
#include <QHash>
#include <QModelIndex>
#include <QSet>
#include <QUuid>

class Label;
class ParameterViewModel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTimer;
class TableView;

// A diagnostic window that lists every parameter of the current measurement (or of a newly made
// report) with its live value. A row turns light green when it first gets a value, yellow when it
// changes later, and white again two seconds after its last change.
class MeasurementParameterDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column
    {
        ColumnId,
        ColumnName,
        ColumnDescription,
        ColumnSemantic,
        ColumnChannelId,
        ColumnPhaseId,
        ColumnValue,
        ColumnUnit,
        ColumnContext,
        ColumnCount
    };

    explicit MeasurementParameterDialog(QWidget* parent = nullptr);

    ParameterViewModel* parameterViewModel() const { return m_parameterViewModel; }
    QStandardItemModel* parameterModel() const { return m_parameterModel; }
    QSortFilterProxyModel* proxyModel() const { return m_proxyModel; }

public slots:
    void onReportCreated(const QUuid& reportUuid);
    void onMeasurementChanged();
    void onParameterAdded(int key);
    void onParameterChanged(int key);
    void onParameterRemoved(int key);
    void resetBackgroundColor();
    void onSelctionChanged(const QModelIndex& selected, const QModelIndex& deselected);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Ui
    {
        QLineEdit* filterLineEdit = nullptr;
        TableView* tableView = nullptr;
        Label* label = nullptr;
    };

    int rowOf(int key) const;
    void paintRow(int row, const QColor& color);
    void updateRow(int key);
    void dropHighlights();
    void formatValue(int key, QString& valueText, QString& unit) const;

    Ui ui;
    ParameterViewModel* m_parameterViewModel;
    QStandardItemModel* m_parameterModel;
    QSortFilterProxyModel* m_proxyModel;
    QSet<int> m_newKeys;
    QHash<QTimer*, int> m_highlightTimers;
};
