#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVector>
#include <QWizardPage>

#include "ui/exchange/fillslicer.h"

#include <deque>
#include <memory>

class Cable;
class CableInfoWidget;
class CableNode;
class DataImporter;
class PageSubTitle;
class QVBoxLayout;

namespace Ui {
class DataImportCablePage;
}

// Second page of the import wizard: every cable of the source against the database, in four
// groups (incomplete, differing from the stored version, new, already stored), to correct and
// to choose what is imported and which version of a differing cable is kept.
//
// A source may bring hundreds of cables. The importer sorts them (prepareCables) and the page
// shows them over several passes of the event loop, in slices of a few milliseconds, so the
// screen keeps answering while it fills: the slices first have the importer sort the cables
// one by one, each signalled as before, then build the widgets; a cable's widget is filled while hidden in one step and
// placed and shown once, in the group its final state asks, in a later one. A group keeps its
// widgets newest first, as if each had been put at the top when it was signalled. The page is
// incomplete until every signalled cable is shown.
class DataImportCablePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataImportCablePage(QWidget* parent = nullptr);
    ~DataImportCablePage() override;

    void setDataImporter(DataImporter* importer);
    // Has the importer sort the source's cables, as many as the current slice has time for at
    // once and the others in the slices that follow.
    void prepareCables();
    bool isComplete() const override;
    QSet<QUuid> cablesToImport() const;
    QSet<QUuid> cablesToReplace() const;
    CableInfoWidget* cableWidget(const QUuid& cableId) const { return m_widgets.value(cableId); }
    // The group that holds the widget: 0 incomplete, 1 differing, 2 new, 3 stored; -1 for none.
    int groupOf(const CableInfoWidget* widget) const;
    // Whether cables of the source still wait to be sorted or shown.
    bool isFilling() const;

public slots:
    void onCableImported(const QUuid& cableId);
    void onCableReferenced(const QUuid& cableId);
    void onCableReplaceNeeded(const QUuid& cableId);
    void onWidgetCompleteChanged();
    void onImportToggled();
    void onSelectAll(bool selectAll);

private:
    struct PendingCable
    {
        QUuid id;
        int mode;
        QSharedPointer<CableNode> node;
        qint64 rank;
    };

    // Takes a signalled cable: shown at once while the current slice has time left, else kept
    // for a later slice. An id shown or waiting already, or unknown to the cable manager, is
    // left alone.
    void takeCable(const QUuid& cableId, int mode, bool withNode);
    // The widget of the cable, filled but hidden and not in a group yet; null when the cable
    // is gone or shown already.
    CableInfoWidget* buildWidget(const PendingCable& cable);
    // One slice of the waiting cables; true while cables are left.
    bool continueFilling();
    // Puts the widget into the group its state asks, ordered by rank (highest at the top), and
    // shows it; a widget already in that group stays where it is.
    void placeWidget(CableInfoWidget* widget);
    // Whether signalled cables still wait to be shown.
    bool hasWaitingCables() const { return !m_pending.empty() || m_unplaced; }
    // A number typed into one cable may make another cable's taken or free again: the cables
    // that show the widget's old or new number check theirs again (and frame it).
    void checkSameNumbers(CableInfoWidget* widget);
    void updateSubTitle();
    void updateFrames(bool selectAllToo);
    // Emits completeChanged when isComplete answers otherwise than last told.
    void updateCompleteness();

    std::unique_ptr<Ui::DataImportCablePage> m_form;
    PageSubTitle* m_subTitle = nullptr;
    QHash<QUuid, CableInfoWidget*> m_widgets;
    QPointer<DataImporter> m_importer;
    QVector<QVBoxLayout*> m_groups;
    // Signal order; the newest is shown first, so that every widget goes below the ones of
    // its group shown before it and none of those has to move.
    std::deque<PendingCable> m_pending;
    QSet<QUuid> m_pendingIds;
    // Built and filled, waiting to be styled (once) and placed.
    CableInfoWidget* m_unplaced = nullptr;
    bool m_unplacedPolished = false;
    // Place in a group: each signal and each move into another group takes the next one.
    QHash<const CableInfoWidget*, qint64> m_rank;
    qint64 m_lastRank = 0;
    // The cable number each widget showed when last looked at.
    QHash<const CableInfoWidget*, QString> m_numbers;
    // A slice is open from the first widget built in a pass of the event loop.
    FillSlicer m_slicer;
    // What completeChanged last told: 1 complete, 0 not, -1 nothing told yet.
    int m_toldComplete = -1;
};
