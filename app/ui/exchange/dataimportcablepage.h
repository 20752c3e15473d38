#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVector>
#include <QWizardPage>

#include <memory>

class Cable;
class CableInfoWidget;
class CableNode;
class DataImporter;
class QVBoxLayout;

namespace Ui {
class DataImportCablePage;
}

// Second page of the import wizard: every cable of the source against the database, in four
// groups (incomplete, differing from the stored version, new, already stored), to correct and
// to choose what is imported and which version of a differing cable is kept.
class DataImportCablePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataImportCablePage(QWidget* parent = nullptr);
    ~DataImportCablePage() override;

    void setDataImporter(DataImporter* importer);
    bool isComplete() const override;
    QSet<QUuid> cablesToImport() const;
    QSet<QUuid> cablesToReplace() const;
    CableInfoWidget* cableWidget(const QUuid& cableId) const { return m_widgets.value(cableId); }
    // The group that holds the widget: 0 incomplete, 1 differing, 2 new, 3 stored; -1 for none.
    int groupOf(const CableInfoWidget* widget) const;

public slots:
    void onCableImported(const QUuid& cableId);
    void onCableReferenced(const QUuid& cableId);
    void onCableReplaceNeeded(const QUuid& cableId);
    void onWidgetCompleteChanged();
    void onImportToggled();
    void onSelectAll(bool selectAll);

private:
    // Null when the id is shown already or the cable manager holds no such cable.
    CableInfoWidget* addCableWidget(const QUuid& cableId, bool withNode);
    void updateFrames(bool selectAllToo);

    std::unique_ptr<Ui::DataImportCablePage> m_form;
    QHash<QUuid, CableInfoWidget*> m_widgets;
    QPointer<DataImporter> m_importer;
    QVector<QVBoxLayout*> m_groups;
};
