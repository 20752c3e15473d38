/*
 * Builds a small form with one read-only field per phase and fills it with formatted levels. The
 * constructor creates the widgets once; retranslateUi() sets the fixed texts, both there and after
 * a language change. Levels arrive through setSensitivity() or setSensitivities(), which turn them
 * into text with levelText() and write it straight into the line edits. No level is kept as a
 * number, so the fields hold the only copy.
 */
#include "ui/reporting/sensitivitylevelwidget.h"

#include "data/displaytexts.h"
#include "ui/kit/label.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Lies outside the field indexes 0 to 2, so it cannot be mistaken for a single phase.
constexpr int AllPhases = 1000;
}

SensitivityLevelWidget::SensitivityLevelWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SensitivityLevelWidget"));
    m_verticalLayout2 = new QVBoxLayout(this);
    m_verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    m_verticalLayout2->setContentsMargins(0, 0, 0, 0);
    m_labelInfo = new Label(this);
    m_labelInfo->setObjectName(QStringLiteral("labelInfo"));
    m_labelInfo->setWordWrap(true);
    m_verticalLayout2->addWidget(m_labelInfo);
    m_verticalLayout = new QVBoxLayout();
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setContentsMargins(9, 9, 9, 9);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setFrameShadow(QFrame::Raised);
    m_formLayout = new QFormLayout(m_frame);
    m_formLayout->setObjectName(QStringLiteral("formLayout"));
    for (int phase = 0; phase < 3; ++phase) {
        m_phaseLabels[phase] = new Label(m_frame);
        // Object names count from 1 while the arrays count from 0: phase 0 gets labelL1 and
        // lineEditL1.
        m_phaseLabels[phase]->setObjectName(QStringLiteral("labelL%1").arg(phase + 1));
        m_phaseLabels[phase]->setMinimumWidth(100);
        m_lineEdits[phase] = new QLineEdit(m_frame);
        m_lineEdits[phase]->setObjectName(QStringLiteral("lineEditL%1").arg(phase + 1));
        m_lineEdits[phase]->setReadOnly(true);
        // The side bar is narrow: a field is as wide as its longest level needs, no wider
        // than the line edit's usual width, and takes the room the side bar has.
        m_lineEdits[phase]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_formLayout->addRow(m_phaseLabels[phase], m_lineEdits[phase]);
    }
    const QFontMetrics metrics(m_lineEdits[0]->font());
    // The minimum is the width of a four-digit level with its unit and a trailing space, plus the
    // style's frame on both sides and 8 pixels to spare.
    for (QLineEdit* edit : m_lineEdits)
        edit->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("1000 pC ")) +
                              2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
    m_verticalLayout->addWidget(m_frame);
    m_verticalLayout2->addLayout(m_verticalLayout);
    retranslateUi();
    m_labelInfo->setHeadingLevel(2);
}

void SensitivityLevelWidget::retranslateUi()
{
    setWindowTitle(tr("Form"));
    m_labelInfo->setText(
        tr("For each phase, select the pulse with the lowest detectable sensitivity and save it."));
    m_phaseLabels[0]->setText(tr("L1"));
    m_phaseLabels[1]->setText(tr("L2"));
    m_phaseLabels[2]->setText(tr("L3"));
}

void SensitivityLevelWidget::changeEvent(QEvent* event)
{
    // Only the fixed texts are set again; the levels in the fields stay as they are.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// Takes coulomb and divides by 1e-12 before rounding: 1.5e-11 gives "15 pC". NaN and infinity give
// the no-value text instead. With six significant digits, a million picocoulombs or more switches
// to exponent notation.
QString SensitivityLevelWidget::levelText(double level)
{
    // No level saved for the phase (the report's record holds none).
    if (!std::isfinite(level))
        return noValueText();
    // Any level reads in whole picocoulombs, so a level between the table's steps does not
    // read as 0.
    return QString::number(std::round(level / 1e-12), 'g', 6) + QStringLiteral(" pC");
}

// Returns null for an index outside 0 to 2, which includes AllPhases, so callers must check the
// result before using it.
QLineEdit* SensitivityLevelWidget::field(int phase) const
{
    return phase >= 0 && phase < 3 ? m_lineEdits[phase] : nullptr;
}

void SensitivityLevelWidget::setSensitivity(int phase, double level)
{
    const QString text = levelText(level);
    if (phase == AllPhases) {
        for (QLineEdit* edit : m_lineEdits)
            edit->setText(text);
    } else if (QLineEdit* edit = field(phase)) {
        edit->setText(text);
    }
}

// Rewrites all three fields on each call and ignores other keys in the map, 1000 included. A
// missing phase becomes 0.0 and reads "0 pC", whereas a NaN stored for it reads as no value.
void SensitivityLevelWidget::setSensitivities(const QMap<int, double>& levels)
{
    for (int phase = 0; phase < 3; ++phase)
        m_lineEdits[phase]->setText(levelText(levels.value(phase, 0.0)));
}
