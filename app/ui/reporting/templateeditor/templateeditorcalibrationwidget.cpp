/*
 * Sets up a phase page for calibration by handing the base class the template's getter and setter
 * together with template types 0 and 1.
 */
#include "ui/reporting/templateeditor/templateeditorcalibrationwidget.h"

#include "reports/reporttemplate.h"

TemplateEditorCalibrationWidget::TemplateEditorCalibrationWidget(QWidget* parent)
    : TemplateEditorPhasePage(tr("Calibration"), true, {0, 1}, &ReportTemplate::phaseCalibration,
                              &ReportTemplate::setPhaseCalibration, parent)
{
    setObjectName(QStringLiteral("TemplateEditorCalibrationWidget"));
}

// Translates on each call, so the text follows the current language.
QString TemplateEditorCalibrationWidget::headline() const
{
    return tr("Calibration");
}
