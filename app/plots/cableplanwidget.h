#pragma once

#include "plots/phaseviewmodel.h"
#include "plots/segmentviewmodel.h"
#include "plots/stationviewmodel.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QQmlError>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>

class QQmlIncubator;
class QQuickWidget;
class QTimer;
class QVBoxLayout;

// The plan of one cable: phases as bars of segments and joints between two station ends, drawn by
// the QML scene ":/Qml/CablePlan.qml" that reads this widget as its context object "cable". The
// owner fills the phases (lengths in the display length unit) and names the stations; the widget
// turns pointer positions into segment ids and cut positions and derives the cable length and the
// evaluations. GUI thread only.
class CablePlanWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isAutoScale READ isAutoScale NOTIFY isAutoScaleChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY phasesChanged)
    Q_PROPERTY(bool isLengthVisible READ isLengthVisible NOTIFY isLengthVisibleChanged)
    Q_PROPERTY(bool isPhaseLabelVisible READ isPhaseLabelVisible NOTIFY isPhaseLableVisibleChanged)
    Q_PROPERTY(bool isEvaluation READ isEvaluation NOTIFY isEvaluationChanged)
    Q_PROPERTY(bool isPhaseLabelInside READ isPhaseLabelInside NOTIFY isPhaseLableInsideChanged)
    Q_PROPERTY(bool showEvaConclusion READ showEvaConclusion NOTIFY showEvaConclusionChanged)
    Q_PROPERTY(int conclusionEvaType READ conclusionEvaType NOTIFY conclusionEvaTypeChanged)
    Q_PROPERTY(int phaseEvaType READ phaseEvaType NOTIFY phaseEvaTypeChanged)
    Q_PROPERTY(bool useSegmentDescriptionLabels READ useSegmentDescriptionLabels NOTIFY
                   useSegmentDescriptionLabelsChanged)
    Q_PROPERTY(bool mouseZoom READ mouseZoom NOTIFY mouseZoomChanged)
    Q_PROPERTY(bool simpleSheath READ simpleSheath NOTIFY simpleSheathChanged)
    Q_PROPERTY(qreal labelsVisible READ labelsVisible NOTIFY labelsVisibleChanged)
    Q_PROPERTY(qreal length READ length NOTIFY lengthChanged)
    Q_PROPERTY(int cuttingMode READ cuttingMode WRITE setCuttingMode NOTIFY cuttingModeChanged)
    Q_PROPERTY(int cableType READ cableType NOTIFY cableTypeChanged)
    Q_PROPERTY(QString lengthUnit READ lengthUnit NOTIFY lengthUnitChanged)
    Q_PROPERTY(int phaseLabelAlignment READ phaseLabelAlignment NOTIFY phaseLabelAlignmentChanged)
    Q_PROPERTY(QList<QObject*> phaseList READ phaseList NOTIFY phasesChanged)
    Q_PROPERTY(int phaseCount READ phaseCount NOTIFY phaseCountChanged)
    Q_PROPERTY(qreal from READ from WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY toChanged)
    Q_PROPERTY(PlotComponents::StationViewModel* stationA READ stationA CONSTANT)
    Q_PROPERTY(PlotComponents::StationViewModel* stationB READ stationB CONSTANT)
    Q_PROPERTY(qreal heightHint READ heightHint WRITE setHeightHint NOTIFY heightHintChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(qreal evaluationL1 READ evaluationL1 NOTIFY evaluationL1Changed)
    Q_PROPERTY(qreal evaluationL2 READ evaluationL2 NOTIFY evaluationL2Changed)
    Q_PROPERTY(qreal evaluationL3 READ evaluationL3 NOTIFY evaluationL3Changed)
    Q_PROPERTY(qreal evaluationAll READ evaluationAll NOTIFY evaluationAllChanged)
    Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(QString textColor READ textColor NOTIFY textColorChanged)

public:
    explicit CablePlanWidget(QWidget* parent = nullptr);
    ~CablePlanWidget() override;

    // Plans made from now on build their scene in the run's one shared engine (the default), or
    // each in an engine of its own, for tests that compare the two.
    static void setSharedSceneUsedForTests(bool used);

    bool isAutoScale() const { return m_isAutoScale; }
    bool isEmpty() const { return m_phases.isEmpty(); }
    bool isLengthVisible() const { return m_isLengthVisible; }
    bool isPhaseLabelVisible() const { return m_isPhaseLabelVisible; }
    bool isEvaluation() const { return m_isEvaluation; }
    bool isPhaseLabelInside() const { return m_isPhaseLabelInside; }
    bool showEvaConclusion() const { return true; }
    int conclusionEvaType() const;
    int phaseEvaType() const;
    bool useSegmentDescriptionLabels() const { return m_useSegmentDescriptionLabels; }
    bool mouseZoom() const { return m_mouseZoom; }
    bool simpleSheath() const { return m_simpleSheath; }
    qreal labelsVisible() const { return m_labelsVisible ? 1.0 : 0.0; }
    qreal length() const { return m_length; }
    int cuttingMode() const { return m_cuttingMode; }
    int cableType() const { return m_cableType; }
    QString lengthUnit() const { return m_lengthUnit; }
    int phaseLabelAlignment() const { return m_phaseLabelAlignment; }
    QList<QObject*> phaseList() const;
    int phaseCount() const;
    qreal from() const { return m_from; }
    qreal to() const { return m_to; }
    PlotComponents::StationViewModel* stationA() const { return m_stationA; }
    PlotComponents::StationViewModel* stationB() const { return m_stationB; }
    qreal heightHint() const { return m_heightHint; }
    qreal fontSize() const { return m_fontSize; }
    qreal evaluationL1() const { return phaseEvaluation(0); }
    qreal evaluationL2() const { return phaseEvaluation(1); }
    qreal evaluationL3() const { return phaseEvaluation(2); }
    qreal evaluationAll() const;
    QString backgroundColor() const;
    QString textColor() const;

    PlotComponents::PhaseViewModel* addPhase(int phaseId);
    PlotComponents::PhaseViewModel* phase(int phaseId) const;
    QList<PlotComponents::PhaseViewModel*> phases() const;
    void clearPhases();
    // Phases cleared and added between these reach the scene at once, with what was set on them
    // meanwhile: the scene makes each phase's items once, instead of all phases' items again for
    // every phase added.
    void holdPhaseChanges();
    void releasePhaseChanges();

    void setCableType(int type);
    void setLengthUnit(const QString& unit);
    void setLengthVisible(bool visible);
    void setPhaseLabelVisible(bool visible);
    void setPhaseLabelInside(bool inside);
    void setIsEvaluation(bool evaluation);
    void setMouseZoom(bool on);
    void setCuttingMode(int mode);
    void setFontSize(qreal size);
    void setHeightHint(qreal hint);
    void setUseSegmentDescriptionLabels(bool use);

    void setRange(qreal from, qreal to);
    void setFrom(qreal from);
    void setTo(qreal to);
    void autoScale();

    // position in the display length unit.
    void selectSegment(int phaseId, qreal position, bool exclusive);

    // While one lives on the GUI thread, the plans made there (a print's) build their scene in
    // steps of buildSceneFor instead of at once; a plan drawn before its scene is built builds
    // the rest at once.
    class SceneInSteps
    {
    public:
        SceneInSteps();
        ~SceneInSteps();
        SceneInSteps(const SceneInSteps&) = delete;
        SceneInSteps& operator=(const SceneInSteps&) = delete;
    };
    // Builds the scene on for about ms milliseconds (the rest at once for ms < 0); true when it
    // was built before the call (the events the new scene posts have run then) or at once with
    // ms < 0, and for a plan that built it when made. What was set on the plan before is in the
    // scene as it is built.
    bool buildSceneFor(int ms);

    // Renders the plan width x (width / 4.35) on white and keeps the widget at that size: meant
    // for a widget made only for printing.
    QImage renderToImage(int width);
    // The first half of renderToImage, which may run in a GUI-thread step of its own: the widget
    // takes the print size and its scene lays itself out for it.
    void prepareImage(int width);
    // What of prepareImage comes before the drawing, which may run in a GUI-thread step before
    // it: the scene laid out at the print size, with what it takes at that size (the sheath's
    // pictures, painted as the scene asks for them).
    void layOutForImage(int width);
    // The second half after prepareImage: the scene's frame at the print size on white, the scene
    // rendered again first for what changed since (its one drawing). renderToImage's picture when
    // the scene has no frame of that size.
    QImage finishImage(int width);
    // finishImage in two parts: the frame, the one part for the GUI thread (renderToImage's
    // picture when the scene has no frame of that size), then that frame put on white paper,
    // which any thread may do.
    QImage finishFrame(int width);
    static QImage onPaper(const QImage& frame);

    QSize minimumSizeHint() const override;

    // Pixel position along the phase bar of phaseId: cableWidth pixels span the whole phase and
    // joints are drawn jointWidth pixels wide. Emits the click or cut signals.
    Q_INVOKABLE void setSelectedPosition(int phaseId, qreal position, qreal cableWidth,
                                         qreal jointWidth, int clickCounter, int modifiers);
    Q_INVOKABLE QString colorCorrection(const QString& hexColor) const;
    Q_INVOKABLE void userChangedEvaluation();
    Q_INVOKABLE QString getEvaIcon(qreal evalValue, int type) const;
    Q_INVOKABLE QString getEvaDescription(int evalValue) const;

signals:
    void isAutoScaleChanged(bool);
    void isLengthVisibleChanged(bool);
    void isPhaseLableInsideChanged(bool);
    void isPhaseLableVisibleChanged(bool);
    void cuttingModeChanged(int);
    void isEvaluationChanged(bool);
    void showEvaConclusionChanged(bool);
    void useSegmentDescriptionLabelsChanged(bool);
    void mouseZoomChanged(bool);
    void simpleSheathChanged(bool);
    void heightHintChanged(qreal);
    void labelsVisibleChanged(bool);
    void lengthChanged(qreal);
    void cableTypeChanged(int);
    void lengthUnitChanged(QString);
    void phaseLabelAlignmentChanged(Qt::Alignment);
    void phasesChanged();
    void phaseCountChanged(int);
    void fromChanged(qreal);
    void toChanged(qreal);
    // position in metres, whatever the display length unit.
    void segmentCut(qreal position, QUuid segmentId);
    // position in metres, whatever the display length unit.
    void segmentsCut(qreal position, QList<QUuid> segmentIds);
    void segmentClicked(QUuid segmentId);
    void segmentDoubleClicked(QUuid segmentId);
    void stationClicked(Qt::MouseButton button, QUuid stationId);
    void stationDoubleClicked(Qt::MouseButton button, QUuid stationId);
    void fontSizeChanged(qreal size);
    void evaluationL1Changed(qreal evaluation);
    void evaluationL2Changed(qreal evaluation);
    void evaluationL3Changed(qreal evaluation);
    void evaluationAllChanged(qreal evaluation);
    void conclusionEvaTypeChanged(int type);
    void phaseEvaTypeChanged(int type);
    void evaluationChangedByUser();
    void backgroundColorChanged();
    void textColorChanged();

public slots:
    void setLabelsVisible(bool visible);

private slots:
    void calculateLength();
    void refreshDisplayData();
    QList<QObject*> phaseListAsQObject() const;
    void emitPhasesChanged();
    void qmlWarnings(const QList<QQmlError>& warnings);

protected:
    void changeEvent(QEvent* event) override;

private:
    qreal phaseEvaluation(int phaseId) const;
    // The registered phases in the configured order L1, L2, L3.
    QList<PlotComponents::PhaseViewModel*> orderedPhases() const;
    void announcePhaseChange();

    // Gives the quick widget the scene an incubation built.
    void finishScene();

    QVBoxLayout* m_layout = nullptr;
    QQuickWidget* m_quickWidget = nullptr;
    // The scene being built in steps, until it is given to the quick widget.
    std::unique_ptr<QQmlIncubator> m_incubator;
    bool m_labelsVisible = true;
    bool m_useSegmentDescriptionLabels = true;
    bool m_mouseZoom = false;
    bool m_simpleSheath = false;
    int m_cuttingMode = 0;
    PlotComponents::StationViewModel* m_stationA = nullptr;
    PlotComponents::StationViewModel* m_stationB = nullptr;
    qreal m_length = 0.0;
    int m_cableType = 0;
    QString m_lengthUnit;
    QHash<int, PlotComponents::PhaseViewModel*> m_phases;
    bool m_isAutoScale = false;
    qreal m_from = 0.0;
    qreal m_to = 0.0;
    bool m_isLengthVisible = true;
    const int m_phaseLabelAlignment = 4;
    bool m_isPhaseLabelVisible = true;
    bool m_isEvaluation = false;
    bool m_isPhaseLabelInside = false;
    qreal m_heightHint = 0.0;
    qreal m_fontSize = 10.0;
    QTimer* m_phasesChangedTimer = nullptr;
    bool m_phaseChangesHeld = false;
    bool m_phaseChangeWaiting = false;
};
