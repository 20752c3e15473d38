#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVector>
#include <QWizardPage>

#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/fillslicer.h"

#include <deque>
#include <memory>

class Cable;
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
// A source may bring hundreds of cables. The importer sorts them (prepareCables) over several
// passes of the event loop, in slices of a few milliseconds, so the screen keeps answering; each
// cable it signals takes its place in its group at once, as a light placeholder of the height of
// its widget. A cable's widget is made only when its place comes into or near the view of the
// scroll area (filled while hidden in one step, styled in another, then put in the placeholder's
// place), so that neither entering nor leaving the page pays for hundreds of widgets. Until then
// the page judges the cable by its data, as its widget would show it. A group keeps its cables
// newest first, as if each had been put at the top when it was signalled. The page is
// incomplete until every signalled cable has its place and the ones in view are shown.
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
    // The widget of the cable; null while the cable was not near the view yet.
    CableInfoWidget* cableWidget(const QUuid& cableId) const;
    // The cables that have their place on the page, with a widget or not.
    int cableCount() const { return int(m_entries.size()); }
    // The group that holds the widget: 0 incomplete, 1 differing, 2 new, 3 stored; -1 for none.
    int groupOf(const CableInfoWidget* widget) const;
    // The group of the cable, with a widget or not; -1 for a cable the page does not show.
    int groupOfCable(const QUuid& cableId) const;
    // Whether cables of the source still wait to be sorted or shown.
    bool isFilling() const;

public slots:
    void onCableImported(const QUuid& cableId);
    void onCableReferenced(const QUuid& cableId);
    void onCableReplaceNeeded(const QUuid& cableId);
    void onWidgetCompleteChanged();
    void onImportToggled();
    void onSelectAll(bool selectAll);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PendingCable
    {
        QUuid id;
        int mode;
        QSharedPointer<CableNode> node;
        qint64 rank;
    };
    // A cable that has its place on the page. While it has no widget, the fields below hold
    // what its widget would show; once it has one, the widget answers.
    struct Entry
    {
        QUuid id;
        CableInfoWidget::ImportMode mode = CableInfoWidget::Unset;
        QSharedPointer<CableNode> node;
        // Place in a group: each signal and each move into another group takes the next one.
        qint64 rank = 0;
        bool checked = false;
        bool complete = false;
        bool differs = false;
        int group = -1;
        // The cable went away before its widget was made; its place stays.
        bool gone = false;
        // The cable number shown when last looked at.
        QString number;
        QWidget* placeholder = nullptr;
        CableInfoWidget* widget = nullptr;
    };

    // Takes a signalled cable: placed at once while the current slice has time left, else
    // kept for a later slice. An id on the page or waiting already, or unknown to the cable
    // manager, is left alone.
    void takeCable(const QUuid& cableId, int mode, bool withNode);
    // The cable's place on the page with a placeholder; null when the cable is gone.
    Entry* addEntry(const PendingCable& cable);
    // The entry's widget, filled but hidden; null when the cable is gone.
    CableInfoWidget* buildWidget(Entry* entry);
    // Puts the built widget in the place of the entry's placeholder.
    void showWidget(Entry* entry);
    // One slice of the waiting cables and of the widgets the view needs; true while work is
    // left.
    bool continueFilling();
    // The nearest cable without a widget whose place is in or near the view; null for none.
    Entry* nextInView();
    // Puts the entry into the group its state asks, ordered by rank (highest at the top), and
    // shows it; an entry already in that group stays where it is.
    void placeEntry(Entry* entry);
    int groupFor(const Entry* entry) const;
    bool isChecked(const Entry* entry) const;
    bool isEntryComplete(const Entry* entry) const;
    // The height a widget of the entry's look takes, as learnt from the widgets made.
    int placeholderHeight(const Entry* entry) const;
    int lookOf(const Entry* entry) const;
    // Keeps the widgets in the focus chain in the order the page shows them.
    void orderFocus(Entry* entry);
    // Whether signalled cables still wait for their place.
    bool hasWaitingCables() const { return !m_pending.empty(); }
    // A number typed into one cable may make another cable's taken or free again: the cables
    // that show the widget's old or new number check theirs again (and frame it).
    void checkSameNumbers(Entry* entry);
    void updateSubTitle();
    void updateFrames(bool selectAllToo);
    // Emits completeChanged when isComplete answers otherwise than last told.
    void updateCompleteness();

    std::unique_ptr<Ui::DataImportCablePage> m_form;
    PageSubTitle* m_subTitle = nullptr;
    // Stable addresses: entries are only ever added.
    std::deque<Entry> m_entries;
    QHash<QUuid, Entry*> m_entryOf;
    QHash<const CableInfoWidget*, Entry*> m_entryOfWidget;
    QPointer<DataImporter> m_importer;
    QVector<QVBoxLayout*> m_groups;
    // Each group's entries in the order its layout shows them.
    QVector<QVector<Entry*>> m_order;
    // Signal order; the newest is placed first, so that every entry goes below the ones of
    // its group placed before it and none of those has to move.
    std::deque<PendingCable> m_pending;
    QSet<QUuid> m_pendingIds;
    qint64 m_lastRank = 0;
    // Built and filled, waiting to be styled (once) and shown.
    Entry* m_building = nullptr;
    bool m_buildingPolished = false;
    // Until the cables in view at the end of the first filling are shown.
    bool m_fillingView = false;
    // Height of the widgets by their look (lookOf).
    QHash<int, int> m_heights;
    // A slice is open from the first widget built in a pass of the event loop.
    FillSlicer m_slicer;
    // What completeChanged last told: 1 complete, 0 not, -1 nothing told yet.
    int m_toldComplete = -1;
};
