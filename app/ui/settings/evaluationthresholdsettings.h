#pragma once

#include <QColor>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>

class EvaluationThresholdBox;
class Label;

namespace Ui {
class EvaluationThresholdSettings;
}

// One equipment type on the evaluation page with its threshold editor.
struct EvaluationThresholdEntry
{
    QString typeName;
    QUuid scope;
    QString name;
    QColor color;
    QPointer<EvaluationThresholdBox> box;
    int kind = 0;
};

// The evaluation section of the settings screen: whether and how equipment is rated, the
// deviation range and rating voltages, and the apparent-charge thresholds of every equipment
// type the cable model knows, exchanged as rating threshold files (".rat"). Every control writes
// its configuration key as soon as it changes; the thresholds when they are saved.
class EvaluationThresholdSettings : public QWidget
{
    Q_OBJECT
public:
    enum Kind
    {
        Joint = 0,
        Insulation = 1,
        Termination = 2
    };

    explicit EvaluationThresholdSettings(QWidget* parent = nullptr);
    ~EvaluationThresholdSettings() override;

    // Entries by (typeName + " - " + name, scope), the order of the rows, boxes and files.
    using EntryKey = QPair<QString, QString>;
    const QMap<EntryKey, EvaluationThresholdEntry>& entries() const { return m_entries; }
    // The rows of a kind's column, top down, and the column header; null when the kind has none.
    QList<Label*> rows(int kind) const { return m_rows.value(kind); }
    Label* header(int kind) const { return m_headers.value(kind); }

    // Replaces every stored threshold list by the file's, only when the whole file is a valid
    // rating threshold file; false, with a warning logged and nothing changed, otherwise.
    bool importFile(const QString& path);
    // Writes the stored values of every row; false, with a warning logged, when it failed.
    bool exportFile(const QString& path) const;

    static QString kindText(int kind);
    // Both sliders of a box range from 0 to this level, in coulomb.
    static double maxPdLevel(const QUuid& scope);

    const Ui::EvaluationThresholdSettings& ui() const { return *m_ui; }
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onEnableEvaluationChanged(bool enabled);
    void onDefaultClassificationClicked();
    void onImportClicked();
    void onExportClicked();
    void retranslateUi();
    void onDeviationChanged(double value);
    void onEvaluationModelSelectionChanged();
    void onRatingVoltageNewChanged(double value);
    void onRatingVoltageOldChanged(double value);

private:
    void collectEntries();
    void addEntry(int kind, const QUuid& scope, const QString& name);
    void buildRows();
    void updateDeviationDescription();
    void updateBoxAreaHeight();

    std::unique_ptr<Ui::EvaluationThresholdSettings> m_ui;
    QMap<EntryKey, EvaluationThresholdEntry> m_entries;
    QMap<int, Label*> m_headers;
    QMap<int, QList<Label*>> m_rows;
    // The name label of each row with its edit marker, as laid out in the columns.
    QMap<int, QList<QWidget*>> m_rowWidgets;
};
