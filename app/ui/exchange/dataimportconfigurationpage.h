#pragma once

#include <QPointer>
#include <QUuid>
#include <QWizardPage>

#include <memory>

class DataImporter;
class QLayout;

namespace Ui {
class DataImportConfigurationPage;
}

// First page of the import wizard: the data format (a data-exchange plugin, favourites first),
// what is imported, and the plugin's own settings. The importer's verdict on the source decides
// whether the wizard may go on; its reason is shown when not.
class DataImportConfigurationPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataImportConfigurationPage(QWidget* parent = nullptr);
    ~DataImportConfigurationPage() override;

    void setDataImporter(DataImporter* importer);
    // Null without formats or without a current row.
    QUuid selectedFormat() const;
    bool isCableImportChecked() const;
    bool isTaskImportChecked() const;
    bool isComplete() const override;

signals:
    void selectedFormatChanged();
    void cableCheckboxToggled();
    void taskCheckboxToggled();

public slots:
    void onImportContextChanged();
    void onFormatSelected();
    void onConfigurationUpdated();
    void onFormatTableWidgetChanged(int row, int column);

private:
    void fillFormatTable();
    void setStar(int row, bool favorite);
    // Shows the importer's reason when the chosen data cannot be imported.
    void updateHint(bool verdict) const;
    bool verdict() const;
    static void emptyLayout(QLayout* layout);

    std::unique_ptr<Ui::DataImportConfigurationPage> m_form;
    QPointer<DataImporter> m_importer;
};
