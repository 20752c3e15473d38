#pragma once

// What the reporting scenes share: the measured task whose report the real engine prints once
// per run, the reporting screen opened on it in the main window, and the checks every picture
// of the screen passes.

#include "scenes.h"

#include "fixtures/measuredtaskfixture.h"

#include <QPointer>
#include <QUuid>

class Reporting;

namespace ReportingScenes {

constexpr int Timeout = 60000;
constexpr int PrintTimeout = 300000;

// The measured task of every reporting scene, built and printed once per run.
struct MeasuredReport
{
    MeasuredTaskFixture::MeasuredScene scene;
    // The measurement of the located events, with charge, voltage and PD curves around those
    // of L2 added; the plot scenes select its strongest event of L2.
    QPointer<Measurement> curves;
    QUuid curvesId;
    // The sensitivity check of L2, of events of class 0x100 at the same places.
    QUuid sensitivityId;
    int eventId = 0;
    bool printed = false;
    QString fault;
};

MeasuredReport& measuredReport();
Reporting* reportingOf(SceneContext& context);
// Pixels of the phase colours inside the widget's area of the picture of the window.
int phaseColouredPixels(const QImage& picture, QWidget* window, QWidget* widget);
QWidget* pageWidget(SceneContext& context, const char* name);
// The main window on the reporting screen of the measured task, on the given page, with the
// strongest event of the curve measurement selected (but on the summary and recommendation).
bool openReporting(SceneContext& context, QString* error, int page);
// Waits (bounded) until no report prints, as a print of the scene before may still run.
void waitForPrintEnd();
// The side bar within 3/10 of the window, nothing scrolling sideways, every tool button's text
// whole, the mapping plot's height above zero (zero on the summary).
QString commonReportingCheck(const QImage& picture, SceneContext& context, int page);
// The common check, and the page's plot drawing at least that many pixels in phase colours.
QString checkPlotPage(const QImage& picture, SceneContext& context, int page, const char* name,
                      int minimumPixels);
// Watches for the PDF viewer; once it has rendered, the picture is the window with the viewer
// over it, and the viewer is closed.
std::shared_ptr<DialogShot> shootPdfViewer(SceneContext& context, int timeoutMs);
// A white page with printed text on the viewer's ground.
QString checkPdf(const QImage& picture, SceneContext& context);

} // namespace ReportingScenes
