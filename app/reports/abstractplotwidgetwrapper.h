#pragma once

#include "plots/axissettings.h"
#include "plots/datasettings.h"
#include "plots/gridsettings.h"
#include "plots/legendsettings.h"
#include "plots/plotcursor.h"
#include "reports/guithreadcaller.h"
#include "reports/plotwidgetpool.h"

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QSize>

#include <atomic>
#include <functional>

class AbstractPlotWidget;

// Lets code on the background worker draw through a plot widget, which may only be created, used
// and destroyed in the GUI thread. The wrapper owns at most one widget, made on first need in the
// GUI thread, never shown and never parented; every operation runs there. Called from the GUI
// thread an operation runs at once; from another thread it is queued to the GUI thread and the
// caller waits for it, at most GuiCallTimeoutMs, without running an event loop of its own. Past
// that bound the operation is given up with a warning, and so is every later operation of the
// same wrapper, at once: a stalled GUI never blocks the worker for good, nor once per operation.
//
// Made on a thread whose print has a plot widget pool, the wrapper takes a widget of its kind
// from the pool when one waits and gives it back when it goes (PlotWidgetPool).
//
// A wrapper is short-lived and used from the thread that made it.
class AbstractPlotWidgetWrapper : public QObject
{
    Q_OBJECT
public:
    static constexpr int GuiCallTimeoutMs = GuiThreadCaller::TimeoutMs;
    // Lets tests wait less than GuiCallTimeoutMs; 0 or less restores it.
    static void setGuiCallTimeoutForTests(int ms);
    static int guiCallTimeout();

    explicit AbstractPlotWidgetWrapper(QObject* parent = nullptr);
    ~AbstractPlotWidgetWrapper() override;

    // Creates the widget when destroy is false and none exists yet; deletes it when destroy is set.
    void createDestroy(bool destroy);
    // Copies of the widget's settings (the defaults when the GUI thread did not answer).
    AxisSettings axisSettings(int axis);
    DataSettings dataSettings();
    LegendSettings legendSettings();
    GridSettings gridSettings();
    void setAxisSettings(int axis, const AxisSettings& settings);
    void setDataSettings(const DataSettings& settings);
    void setGridSettings(const GridSettings& settings);
    void setLegendSettings(const LegendSettings& settings);
    // The cursors must live in the GUI thread: the widget follows their signals there.
    void addCursor(const PlotCursorPairList& cursors, bool isAlignLeftAxis);
    void setCursorColor(int cursorId, const QColor& color);
    void setCursorLabelVisible(int cursorId, bool visible);
    void setCursorStyle(int cursorId, Qt::PenStyle style);

    // Renders the plot into fileName (size in millimetres, resolution in dpi, format from the
    // suffix), creating the widget first; true when the file exists afterwards, or once a
    // raster picture is queued with the print's picture writer (ReportPicture). The plot is
    // drawn in the GUI thread, a raster picture in steps of a few milliseconds, and encoded and
    // written off it.
    // `picture`, when given, receives the drawn raster picture (null when it was drawn and
    // written in one GUI-thread call).
    bool renderDocument(const QString& fileName, const QSizeF& sizeMm, int resolution,
                        QImage* picture = nullptr);
    // The picture renderDocument writes for a raster format, drawn in the GUI thread; null when
    // the GUI thread did not answer.
    QImage renderDocumentImage(const QSizeF& sizeMm, int resolution);
    // The same, for callers that do not look at the result.
    bool renderWidgetDocument(const QString& fileName, const QSizeF& sizeMm, int resolution,
                              QImage* picture = nullptr);
    // True once the GUI thread let a call run past the bound: later calls do nothing.
    bool hasFailed() const { return m_calls.hasFailed(); }

    // The wrapped widget, created when there is none; for the GUI thread.
    AbstractPlotWidget* widget();

signals:
    // After a render in the GUI thread (the caller may write the file afterwards); nothing needs
    // to listen.
    void renderDocumentDone(const QString& filename, const QSizeF& size, int resolution);

public slots:
    void createDestroySlot(bool destroy);
    void setAxisSettingsSlot(int axisId, const AxisSettings& settings);
    void setDataSettingsSlot(const DataSettings& settings);
    void setGridSettingsSlot(const GridSettings& settings);
    void setLegendSettingsSlot(const LegendSettings& settings);
    void setCursorColorSlot(int cursorId, const QColor& color);
    void setCursorLabelVisibleSlot(int cursorId, bool visible);
    void setCursorStyleSlot(int cursorId, Qt::PenStyle style);
    void addCursorSlot(const PlotCursorPairList& cursors, bool isAlignLeftAxis);
    void renderDocumentSlot(const QString& filename, const QSizeF& size, int resolution);

protected:
    // A new widget of the wrapper's kind, without parent; called in the GUI thread.
    virtual AbstractPlotWidget* createWidget() = 0;
    // The widget or null, as it is; for code already running in the GUI thread.
    AbstractPlotWidget* currentWidget() const;
    // Runs call in the GUI thread (see the class comment); false when it was given up. what names
    // the operation in the warning.
    bool callInGuiThread(const std::function<void()>& call, const char* what);

private:
    // The GUI-thread steps of createDestroySlot(false): a widget taken from the pool or made
    // (leaving the set-up of its kind, and the base's settings of a kind that allows it, for
    // the next steps with setUpLater), the base's settings applied, then a new one set up for
    // pictures.
    void makeWidget(bool setUpLater);
    void applyBaseSettings();
    void finishWidget();
    QImage drawDocument(const QString& fileName, const QSizeF& sizeMm, int resolution);

    mutable QReadWriteLock m_lock;
    AbstractPlotWidget* m_widget = nullptr;
    // Made, but not yet set up for pictures.
    bool m_unfinished = false;
    // The pool's shelf the widget comes from and goes back to, and the kind it is kept as.
    QSharedPointer<PlotWidgetPool::Shelf> m_shelf;
    QByteArray m_kind;
    GuiThreadCaller m_calls{"AbstractPlotWidgetWrapper"};
};
