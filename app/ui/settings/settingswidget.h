#pragma once

#include "ui/kit/baseform.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class PushButton;
class QLineEdit;
class QSignalMapper;

namespace Ui {
class SettingsWidget;
}

// The settings screen: seven sections (general, report, printout, devices, phases, localisation,
// test routines), each a page of controls bound to configuration keys. A control shows its key's
// value when the screen opens and writes the key as soon as the operator changes it; there is no
// apply step. The database bar counts corrupt tasks on the background worker, and "Clean Up"
// removes them only after the operator confirmed the count.
class SettingsWidget : public BaseForm
{
    Q_OBJECT
public:
    // An installed printer as the printer list shows it.
    struct Printer
    {
        QString name;
        QString description;
    };
    using PrinterSource = std::function<QList<Printer>()>;

    // Item data roles of the section list.
    static constexpr int PageIndexRole = Qt::UserRole + 1;
    static constexpr int SectionNameRole = Qt::UserRole + 5;
    static constexpr int SectionContextRole = Qt::UserRole + 6;

    SettingsWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                   QWidget* parent = nullptr);
    ~SettingsWidget() override;

    // Where the printer list comes from for screens built from now on: the system's printers by
    // default; tests hand a list of their own.
    static void setPrinterSource(const PrinterSource& source);
    static QList<Printer> systemPrinters();

    PushButton* exitButton() const { return m_exitButton; }

public slots:
    void onSectionChanged(int selectedRow);
    void onDetailsWidgetChanged(int selectedWidgetIndex);
    void on_languageComboBox_activated(int index);
    void onDefaultPrinterNameChanged(int index);
    void onClockSettingsChanged();
    void onPlotLegendSettingsChanged();
    void onPhaseColorChanged(int phaseId);
    void onPhaseEditFinished(int phase);
    void onDefaultPhasesButtonClicked();
    void onDefaultButtonClicked();
    void onChargeComboBoxChanged();
    void onCleanUpButton();
    void onStylesheetChanged();
    void onUnitSystemChanged();
    void onCheckboxDeleteButton(bool checked);
    void onLocalisationStartpoint(int checkState);
    void onCheckBoxPolarityCheckClicked(bool checked);
    void onCheckBoxDynamicBandwidthClicked(bool checked);
    void onMaxShotsChanged(int value);
    void onSwitchToReportStateChanged(int checkState);
    void retranslateUi();
    void updateDefragmentation(int countCorruptTasks, int countAllTasks);

private:
    void fillLanguageList();
    void fillPrinterList();
    void fillStyleList();
    void buildNotificationRows();
    void refreshPhaseRow(int phase);
    void updateLocalisationStartText();
    void queueDefragmentation(int mode);

    std::unique_ptr<Ui::SettingsWidget> m_ui;
    QSignalMapper* m_colorMapper = nullptr;
    QSignalMapper* m_nameMapper = nullptr;
    PushButton* m_exitButton = nullptr;
    QHash<int, PushButton*> m_colorButtons;
    QHash<int, QLineEdit*> m_nameEdits;
    // As the last count reported it: the question before a clean-up names it.
    int m_corruptCount = 0;
};
