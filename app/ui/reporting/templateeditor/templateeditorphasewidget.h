#pragma once

#include "ui/kit/baseframe.h"

#include <QMap>

#include <memory>

class CheckBox;

namespace Ui {
class TemplateEditorPhaseWidget;
}

// A headline over one check box per cable phase, in the configured names, colours and symbols,
// and an optional "All Phases" box (phase code 1000). It tracks whether a box differs from the
// state last read from a template and reports each toggle with its phase.
class TemplateEditorPhaseWidget : public BaseFrame
{
    Q_OBJECT
public:
    TemplateEditorPhaseWidget(const QString& headline, bool showAllPhases,
                              QWidget* parent = nullptr);
    ~TemplateEditorPhaseWidget() override;

    // Phase code to its box: 0, 1, 2 the phases, 1000 all phases.
    const QMap<int, CheckBox*>& checkBoxes() const { return m_checkBoxes; }
    // Phase code to the state last read from a template.
    const QMap<int, bool>& loadedStates() const { return m_loadedStates; }
    // Whether the phase's box is part of this selector (shown within it).
    bool takesPart(int phase) const;

    void setHeadline(const QString& text);
    void retranslate();

    const Ui::TemplateEditorPhaseWidget& ui() const { return *m_ui; }

signals:
    void changedPhaseCheckbox(int phase, bool isActive);

public slots:
    void changePhaseCheckbox();

protected:
    QMap<int, bool>& loadedStates() { return m_loadedStates; }

private:
    std::unique_ptr<Ui::TemplateEditorPhaseWidget> m_ui;
    QMap<int, CheckBox*> m_checkBoxes;
    QMap<int, bool> m_loadedStates;
};
