/*
 * Puts three phase frames in a row inside a scroll area and passes task, filter events and
 * visibility on to them. A frame joins a heading for its phase with a PrPdPlot. The phase of a
 * frame has to be set before its task, because setTask hands on the phase id stored then; the tab
 * widget's constructor does this while it builds the frames.
 */
#include "prpdtabwidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/label.h"
#include "ui/plotscreens/prpdplot.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int MinimumPlotWidth = 200;

} // namespace

PrpdFrameWidget::PrpdFrameWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PrpdFrameWidget"));
    resize(400, 526);
    setWindowTitle(tr("Form"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout();
    heading->setObjectName(QStringLiteral("horizontalLayout"));
    m_phaseIconLabel = new Label(this);
    m_phaseIconLabel->setObjectName(QStringLiteral("phaseIconLabel"));
    m_phaseLabel = new Label(tr("Phase"), this);
    m_phaseLabel->setObjectName(QStringLiteral("phaseLabel"));
    // The name comes from the settings; it is shown as it stands, never as markup.
    m_phaseLabel->setTextFormat(Qt::PlainText);
    m_phaseLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    heading->addWidget(m_phaseIconLabel);
    heading->addWidget(m_phaseLabel);
    outer->addLayout(heading);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_plot = new PrPdPlot(body);
    m_plot->setObjectName(QStringLiteral("prpdPlotWidget"));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The three phases stand side by side within the page: a plot may be narrower than its
    // axes ask for (its canvas gives way), so the page never scrolls sideways.
    m_plot->setMinimumWidth(MinimumPlotWidth);
    bodyLayout->addWidget(m_plot);
    outer->addWidget(body);
    m_plot->clearAxisTitles();
}

PrpdFrameWidget::~PrpdFrameWidget() = default;

void PrpdFrameWidget::setPhaseId(int phase)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_phaseLabel->setText(configuration->phaseName(phase));
    m_phaseIconLabel->setPixmapTinted(false);
    m_phaseIconLabel->setPixmap(configuration->phasePixmap(phase, QSize(20, 20)));
    // Read by the next setTask. A pattern already on show stays with the former phase until
    // setTask is called again.
    m_phaseId = phase;
}

void PrpdFrameWidget::setTask(Task* task)
{
    m_plot->setTask(task, m_phaseId);
}

void PrpdFrameWidget::setFilterEvents(const QList<UiMappingEvent>& events)
{
    // The whole list is passed on and the plot picks the events of its phase. If none belongs to
    // it, the pattern is unrestricted, the same as after resetFilterEvents.
    m_plot->setFilterEvents(events);
}

void PrpdFrameWidget::resetFilterEvents()
{
    m_plot->setFilterEvents({});
}

PrpdTabWidget::PrpdTabWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PrpdTabWidget"));
    resize(987, 679);
    setWindowTitle(tr("Form"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With this on, the scroll area sizes its contents itself; the geometry given to them below is
    // only a starting size.
    scrollArea->setWidgetResizable(true);
    // Has no parent yet: setWidget below takes ownership. The row layout has to be installed
    // before that call, as QScrollArea requires for the contents to show.
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 969, 661);
    auto* row = new QHBoxLayout(contents);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setContentsMargins(0, 0, 0, 0);
    // Indexed by phase id, so id 0 is L1 and id 2 is L3.
    const char* names[] = {"prpdL1Widget", "prpdL2Widget", "prpdL3Widget"};
    for (int phase = 0; phase < 3; ++phase) {
        auto* frame = new PrpdFrameWidget(contents);
        frame->setObjectName(QLatin1String(names[phase]));
        row->addWidget(frame);
        frame->setPhaseId(phase);
        // The key is read back from the frame, so setPhaseId must have run. Before it the id is
        // -1, and the three frames would replace one another under that one key.
        m_frames.insert(frame->phaseId(), frame);
    }
    scrollArea->setWidget(contents);
    layout->addWidget(scrollArea);
}

PrpdTabWidget::~PrpdTabWidget() = default;

void PrpdTabWidget::resetFilterEvents()
{
    // QHash gives no fixed order, which does not matter because the frames do not depend on one
    // another.
    for (PrpdFrameWidget* frame : m_frames)
        frame->resetFilterEvents();
}

void PrpdTabWidget::setFilterEvents(QList<UiMappingEvent> events)
{
    for (PrpdFrameWidget* frame : m_frames)
        frame->setFilterEvents(events);
}

void PrpdTabWidget::setTask(Task* task)
{
    for (PrpdFrameWidget* frame : m_frames)
        frame->setTask(task);
}

void PrpdTabWidget::setPhaseVisible(int phaseId, bool visible)
{
    // An id without a frame gives a null pointer and is ignored.
    if (PrpdFrameWidget* frame = m_frames.value(phaseId))
        frame->setVisible(visible);
}
