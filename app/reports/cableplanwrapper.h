#pragma once

#include "reports/guithreadcaller.h"

#include <QObject>
#include <QPointer>
#include <QReadWriteLock>

#include <functional>

class Cable;
class CableDetailViewModel;
class CablePlan;

// Lets code on the background worker draw a cable plan into an image file. The plan, and the view
// model that feeds it, are made, filled, rendered and destroyed in the GUI thread; a call from
// another thread waits for the GUI thread with the bound of GuiThreadCaller. The plan is made on
// the first call and lives until the wrapper goes.
class CablePlanWrapper : public QObject
{
    Q_OBJECT
public:
    explicit CablePlanWrapper(QObject* parent = nullptr);
    ~CablePlanWrapper() override;

    void setIsReverted(bool isReverted);
    void setFontSize(qreal size);
    // Creates the plan when destroy is false and none exists yet; deletes it when destroy is set.
    void createDestroy(bool destroy);
    // Writes the plan plotWidth pixels wide (and plotWidth / 4.35 high) into filename, in the
    // format of its suffix; true when the file was written.
    bool renderImage(const QString& filename, int plotWidth, int resolution);
    // Draws the cable of model, which must live in the GUI thread; for GUI-thread callers.
    void setModel(CableDetailViewModel* model);
    // Draws cable through a view model of the wrapper's own, made in the GUI thread. The cable
    // must not change until the wrapper is gone.
    void setCable(Cable* cable);

    // The plan, created when there is none; for the GUI thread.
    CablePlan* widget();
    // Builds the scene of the plan `plan` gives (called in the GUI thread) through calls, a few
    // milliseconds of the GUI thread each; false when one was not answered.
    static bool buildScene(GuiThreadCaller& calls, const std::function<CablePlan*()>& plan);
    // The plan laid out for a print plotWidth pixels wide in a GUI call of its own, before the
    // one that draws it; false when the GUI thread did not answer.
    static bool layOutPrint(GuiThreadCaller& calls, const std::function<CablePlan*()>& plan,
                            int plotWidth);
    bool hasFailed() const { return m_calls.hasFailed(); }

public slots:
    void setIsRevertedSlot(bool isReverted);
    void setFontSizeSlot(qreal size);
    void createDestroySlot(bool destroy);
    bool renderImageSlot(const QString& filename, int plotWidth, int dpi);
    void setModelSlot(CableDetailViewModel* model);
    void setCableSlot(Cable* cable);

private:
    CablePlan* currentPlan() const;

    mutable QReadWriteLock m_lock;
    CablePlan* m_plan = nullptr;
    // The view model of setCable, owned here and living in the GUI thread.
    CableDetailViewModel* m_ownModel = nullptr;
    GuiThreadCaller m_calls{"CablePlanWrapper"};
};
