#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class CableDetailViewModel;
class CablePlanWidget;
class CableViewModel;
class QTimer;
class StationViewModel;

namespace PlotComponents {
class PhaseViewModel;
}

namespace Ui {
class CablePlan;
}

// One cable drawn as a plan: the two end stations with their names and pictures and, between
// them, a strip per phase made of the cable's segments and joints. It fills the plan widget from
// the cable of a detail view model, rebuilds it when the cable changes, and turns the plan's
// clicks, cuts and evaluation changes into signals about the cable's segments and joints.
class CablePlan : public QWidget
{
    Q_OBJECT
public:
    explicit CablePlan(QWidget* parent = nullptr);
    ~CablePlan() override;

    // Draws the cable of the view model and follows it; null empties the plan.
    void setModel(CableDetailViewModel* model);
    // Starts the delayed rebuild and updates the stations at once.
    void refresh();
    // Draws the plan from station B to station A.
    void setReverted(bool reverted);
    bool isReverted() const { return reverted; }

    // segmentIndex counts along the phase's strip as drawn from the left while not reverted.
    void setSegmentEvaluation(int phaseId, int segmentIndex, double evaluation);
    void setStationAEvaluation(int phase, double evaluation);
    void setStationBEvaluation(int phase, double evaluation);
    void setIsEvaluation(bool evaluation);
    void setMouseZoom(bool mouseZoom);
    void setIsPhaseLabelInside(bool inside);
    void setIsPhaseLabelVisible(bool visible);
    void setUseSegmentDescriptionLabels(bool use);
    void setFontSize(double size);
    // from and to in the display length unit; ends automatic scaling.
    void setRange(double from, double to);
    void resetZoom();
    void setStationImagesVisible(bool visible);
    void setStationLabelsVisible(bool visible);
    // Makes the station names smaller than their styled font by the number of points (0 gives
    // it back), so that a crowded host keeps them whole.
    void setStationLabelsSmaller(int points);
    void setStationsVisible(bool visible);
    void setCableLengthVisible(bool visible);

    // Writes the plan plotWidth pixels wide as a picture in the format of the file name's
    // suffix. The file is replaced only when the whole picture was written; false otherwise,
    // with nothing left behind. dpi only goes into the log of a failure.
    bool renderImage(const QString& fileName, int plotWidth, int dpi);
    // The picture renderImage writes, drawn on white paper plotWidth pixels wide.
    QImage printImage(int plotWidth);
    // printImage in two halves, for a caller that lets the GUI thread go on between them: the
    // plan takes white paper and the print size and lays itself out; then it is drawn and takes
    // its screen colours back. finishPrint without preparePrint gives a null picture.
    void preparePrint(int plotWidth);
    QImage finishPrint();
    // finishPrint without the white paper, for a caller that puts the picture on it
    // (CablePlanWidget::onPaper) on another thread.
    QImage finishPrintFrame();
    // What of preparePrint comes before the drawing, for a GUI-thread step of its own before
    // it: white paper, the print size and the layout.
    void layOutPrint(int plotWidth);
    // Writes a picture of the plan as renderImage does; any thread may call it.
    static bool writeImage(const QImage& image, const QString& fileName, int plotWidth, int dpi);

    CablePlanWidget* planWidget() const;

signals:
    void segmentClicked(QUuid segmentId);
    void segmentDblClicked(QUuid segmentId);
    // position in metres from the segment's start.
    void segmentCut(QUuid segmentId, double position);
    void jointClicked(QUuid jointId);
    void jointDblClicked(QUuid jointId);
    void stationAEvaluationChanged(double evaluation, int phase);
    void stationBEvaluationChanged(double evaluation, int phase);
    void segmentEvaluationChanged(int phase, QUuid segmentId, double evaluation);
    void evaluationChangedByUser();

public slots:
    void onSelectSegment(QUuid segmentId);
    void setCuttingMode(int phaseCount);
    // Rebuilds at once, or 250 ms after the last of a burst of calls.
    void onCableChanged(bool immediately = false);
    void onStationsChanged();
    void onStationANameChanged(QString location);
    void onStationAImageChanged(QImage image);
    void onStationBNameChanged(QString location);
    void onStationBImageChanged(QImage image);
    void onPhasesChanged();
    void onSegmentClicked(QUuid segmentId);
    void onSegmentDblClicked(QUuid segmentId);
    // position in metres along the phase.
    void onSegmentCut(double position, QUuid segmentId);
    void onSegmentsCut(double position, QList<QUuid> segmentIds);
    void onSegmentEvaluationChanged(double evaluation, QUuid segmentId);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void clearPlan();

    // What the plan was last built from: a rebuild that would give the same plan keeps it (the
    // cable is touched by every saved measurement, and the plan's scene is slow to build).
    struct PlanSegment
    {
        int phase = 0;
        double shownLength = 0.0;
        QString name;
        QColor color;
        QUuid id;
        bool operator==(const PlanSegment& other) const;
    };
    struct PlanPhase
    {
        int phase = 0;
        QColor color;
        QString name;
        bool operator==(const PlanPhase& other) const;
    };
    struct PlanShape
    {
        int cableType = 0;
        double range = 0.0;
        QString lengthText;
        QList<PlanSegment> segments;
        QList<PlanPhase> phases;
        bool operator==(const PlanShape& other) const;
    };
    // Whether the drawing still holds the phases built from m_builtShape (it can be cleared
    // from outside).
    bool builtPlanShown() const;
    bool m_planBuilt = false;
    PlanShape m_builtShape;
    QList<QPointer<PlotComponents::PhaseViewModel>> m_builtPhases;

    // What a print in two halves keeps between them.
    struct PrintState
    {
        bool prepared = false;
        int width = 0;
        bool ownPalette = false;
        QPalette screenPalette;
    };
    PrintState m_print;
    void scaleStationImages();
    void applyPhaseLabelVisibility();
    StationViewModel* leftStation() const;
    StationViewModel* rightStation() const;

    std::unique_ptr<Ui::CablePlan> ui;
    QPointer<CableViewModel> cableViewModel;
    QPointer<StationViewModel> stationAModel;
    QPointer<StationViewModel> stationBModel;
    bool reverted = false;
    QTimer* refreshTimer = nullptr;

    bool m_planConnected = false;
    bool m_phaseLabelWanted = true;
    int m_cableType = 0;
    // The host's choice; the pictures are hidden all the same while no cable is bound.
    bool m_stationImagesVisible = false;
};
