#pragma once

#include "ui/reporting/templateeditor/templateeditorphasepage.h"

// The template editor's page for the calibration of each phase (PDF and CSV templates), "All
// Phases" included.
class TemplateEditorCalibrationWidget : public TemplateEditorPhasePage
{
    Q_OBJECT
public:
    explicit TemplateEditorCalibrationWidget(QWidget* parent = nullptr);

protected:
    QString headline() const override;
};
