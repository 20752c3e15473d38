/*
 * Builds the set-up panel and keeps its level and location in step with a view model. The editor
 * kind decides which controls exist, so most methods test a control's pointer before using it.
 * Operator changes leave as signals; values from the view model come in through the setters, which
 * block the combo's own signals so that a value is not sent straight back. parameters() gathers
 * the panel's state as pairs of semantic and value, setParameters() puts such a list back, and
 * filterFingerprint() condenses it into a hash by which two states can be compared.
 */
#include "ui/measurement/sensitivitymodewidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/combobox.h"
#include "ui/kit/comboindexofvalue.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/squarepushbutton.h"
#include "ui/settings/filterconfigcontainerwidget.h"
#include "viewmodels/sensitivityviewmodel.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace SensitivityCheck {

namespace {

// With a kind other than these two, buildContent() makes neither a level editor nor a location
// combo, and sensitivityLevel() answers -1.
constexpr int ComboKind = 0;
constexpr int ReadOnlyKind = 1;
// Keys of the panel's own entries in the parameter list. They are hashed into the fingerprint too,
// so a changed number changes the fingerprints.
constexpr int LevelSemantic = 37;
constexpr int ReprocessSemantic = 50;
constexpr int LocationSemantic = 51;

// Compares in single precision with a relative tolerance of 1e-5. 2e-11 and the same number stored
// as float and widened again narrow to one float and match; 2e-11 and 2.001e-11 differ by 5e-4 of
// their size and do not. Zero matches only zero, since the smaller magnitude is then 0.
bool sameLevel(double a, double b)
{
    const float x = float(a);
    const float y = float(b);
    return std::min(std::fabs(x), std::fabs(y)) >= std::fabs(x - y) * 100000.0f;
}

} // namespace

ModeWidget::ModeWidget(ModeWidgetViewModel* viewModel, int levelEditorKind, QWidget* parent)
    : BaseSidebarWidget(parent)
    , m_levelEditorKind(levelEditorKind)
    , m_viewModel(viewModel)
{
    // The view model may be null; the panel then works alone and parameters() reports no
    // reprocessing.
    if (m_viewModel) {
        connect(this, &ModeWidget::sensitivityLevelChanged, m_viewModel,
                &ModeWidgetViewModel::setSensitivityLevel);
        connect(m_viewModel, &ModeWidgetViewModel::sensitivityLevelChanged, this,
                &ModeWidget::setSensitivityLevel);
        connect(this, &ModeWidget::measuredAtChanged, m_viewModel,
                &ModeWidgetViewModel::setMeasuredAt);
        connect(m_viewModel, &ModeWidgetViewModel::measuredAtChanged, this,
                &ModeWidget::setMeasuredAt);
    }
    buildContent();
    // Has to follow buildContent(), which creates the filter container.
    connect(m_filterContainer, &FilterConfigContainerWidget::parameterChanged, this,
            &ModeWidget::parameterChanged);
}

void ModeWidget::buildContent()
{
    setTitle(tr("Sensitivity Check Setup"));
    auto* layout = new QVBoxLayout(contentWidget());
    layout->setContentsMargins(9, 9, 9, 9);
    m_grid = new QGridLayout();
    m_levelLabel = new Label(tr("Level"), contentWidget());
    m_levelLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_grid->addWidget(m_levelLabel, 0, 0);

    if (m_levelEditorKind == ComboKind) {
        m_levelModel = new QStandardItemModel(this);
        const auto& levels = GlobalConfiguration::sensitivityLevels().levels;
        // The item shows the table's text and carries the numeric level as user data, which
        // notifySensitivityLevelChanged() and sensitivityLevel() read back.
        for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
            auto* item = new QStandardItem(it.value());
            item->setData(it.key(), Qt::UserRole);
            m_levelModel->appendRow(item);
        }
        m_levelCombo = new ComboBox(contentWidget());
        m_levelCombo->setObjectName(QStringLiteral("levelCombo"));
        m_levelCombo->setModel(m_levelModel);
        // Connected after the model is set, so the first selection made while filling the combo is
        // not reported as an operator's choice.
        connect(m_levelCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ModeWidget::notifySensitivityLevelChanged);
        m_grid->addWidget(m_levelCombo, 0, 1);
    } else if (m_levelEditorKind == ReadOnlyKind) {
        m_levelSpinBox = new DoubleSpinBox(contentWidget());
        m_levelSpinBox->setObjectName(QStringLiteral("levelSpinBox"));
        m_levelSpinBox->setRange(0, 1000);
        m_levelSpinBox->setDecimals(0);
        m_levelSpinBox->setValue(1);
        m_levelSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
        m_levelSpinBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The suffix is more than decoration: sensitivityLevel() joins number and suffix and looks
        // the result up among the table's texts, so the blank has to stay.
        m_levelSpinBox->setSuffix(QStringLiteral(" pC"));
        m_levelSpinBox->setEnabled(false);
        m_grid->addWidget(m_levelSpinBox, 0, 1);
        m_lockButton = new SquarePushButton(contentWidget());
        m_lockButton->setObjectName(QStringLiteral("lockButton"));
        m_lockButton->setCheckable(true);
        m_lockButton->setIcon(QStringLiteral("://icons/default/misc/lock.png"));
        connect(m_lockButton, &QAbstractButton::toggled, this, &ModeWidget::toggleLockedParameter);
    }

    if (m_levelEditorKind == ComboKind || m_levelEditorKind == ReadOnlyKind) {
        auto* locationLabel = new Label(QStringLiteral("Location"), contentWidget());
        locationLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_locationModel = new QStandardItemModel(this);
        // Qt uses this text as part of the key for finding the translation, so rewording it loses
        // the existing translations of both entries.
        const char* disambiguation = "location at which calibration pulse is injected for "
                                     "sensitivity check";
        // The order carries the meaning: index 0 is the near end and index 1 the far end, as
        // setMeasuredAt() and parameters() assume.
        m_locationModel->appendRow(new QStandardItem(tr("near end", disambiguation)));
        m_locationModel->appendRow(new QStandardItem(tr("far end", disambiguation)));
        m_locationCombo = new ComboBox(contentWidget());
        m_locationCombo->setObjectName(QStringLiteral("locationCombo"));
        m_locationCombo->setModel(m_locationModel);
        m_grid->addWidget(locationLabel, 1, 0);
        m_grid->addWidget(m_locationCombo, 1, 1);
        if (m_levelEditorKind == ComboKind) {
            connect(m_locationCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &ModeWidget::notifyMeasuredAtChanged);
        } else {
            // Hidden but still alive, because setParameters() stores the location in this combo
            // and parameters() reads it from there. Its changes are not signalled in this kind.
            locationLabel->hide();
            m_locationCombo->hide();
        }
    }
    layout->addLayout(m_grid);

    m_filterContainer = new FilterConfigContainerWidget(contentWidget());
    layout->addWidget(m_filterContainer);
    auto* buttons = new QHBoxLayout();
    if (m_lockButton)
        buttons->addWidget(m_lockButton);
    m_filterButton = new PushButton(tr("Filter"), contentWidget());
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    connect(m_filterButton, &QPushButton::clicked, this, &ModeWidget::startFilter);
    buttons->addWidget(m_filterButton);
    m_filterSettingsButton = new SquarePushButton(contentWidget());
    m_filterSettingsButton->setObjectName(QStringLiteral("filterSettingsButton"));
    m_filterSettingsButton->setCheckable(true);
    m_filterSettingsButton->setIcon(QStringLiteral("://icons/default/misc/filter_settings.png"));
    // One button drives both: it opens the filter editors and widens the margins around the level
    // rows.
    connect(m_filterSettingsButton, &QAbstractButton::toggled, m_filterContainer,
            &FilterConfigContainerWidget::setEditorsVisible);
    connect(m_filterSettingsButton, &QAbstractButton::toggled, this,
            &ModeWidget::toggleSensitivityLevelPadding);
    buttons->addWidget(m_filterSettingsButton);
    layout->addLayout(buttons);
}

void ModeWidget::notifySensitivityLevelChanged(int index)
{
    if (!m_levelCombo)
        return;
    bool ok = false;
    // An index of -1, as when the combo is emptied, has no data; the conversion fails and nothing
    // is emitted.
    const double level = m_levelCombo->itemData(index).toDouble(&ok);
    if (ok)
        emit sensitivityLevelChanged(level);
}

void ModeWidget::notifyMeasuredAtChanged(int index)
{
    emit measuredAtChanged(index > 0);
}

// Returns the table's level, 0 when the editor shows nothing the table knows, and -1 when the
// panel has no level editor.
double ModeWidget::sensitivityLevel() const
{
    if (m_levelCombo) {
        bool ok = false;
        const double level = m_levelCombo->currentData().toDouble(&ok);
        return ok ? level : 0.0;
    }
    if (m_levelSpinBox) {
        // The spin box holds only a display number, so the level is found by its text: value 20
        // with suffix " pC" gives "20 pC", and the key of that entry is returned.
        const QString text =
            QString::number(m_levelSpinBox->value(), 'g', 6) + m_levelSpinBox->suffix();
        const auto& levels = GlobalConfiguration::sensitivityLevels().levels;
        for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
            if (it.value() == text)
                return it.key();
        }
        return 0.0;
    }
    return -1.0;
}

void ModeWidget::setSensitivityLevel(double level)
{
    const double current = sensitivityLevel();
    // Leaves when there is no editor (-1) and when the level is already shown.
    if (!(current >= 0.0) || current == level)
        return;
    if (m_levelCombo) {
        const QSignalBlocker blocker(m_levelCombo);
        m_levelCombo->setCurrentIndex(comboIndexOfValue(m_levelCombo, level));
    } else if (m_levelSpinBox) {
        // The number and unit word of the level's own text ("20 pC" for 2e-11).
        // The table holds single-precision keys widened to double, so 2e-11 is matched the
        // tolerant way rather than exactly.
        QString text;
        const auto& levels = GlobalConfiguration::sensitivityLevels().levels;
        for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
            if (sameLevel(it.key(), level)) {
                text = it.value();
                break;
            }
        }
        const int blank = text.indexOf(QLatin1Char(' '));
        const double number = blank > 0 ? text.left(blank).toDouble() : 0.0;
        // For 2e-11 with the text "20 pC", number is 20, factor 1e-12 and the box shows 20. A text
        // with number 0 takes factor 1, which avoids dividing by zero. A level the table lacks
        // also takes factor 1, and a tiny one then rounds to 0.
        const double factor = number > 0.0 ? level / number : 1.0;
        // Cut from the blank on, so the suffix keeps it and sensitivityLevel() can rebuild the
        // same text.
        m_levelSpinBox->setSuffix(blank > 0 ? text.mid(blank) : QStringLiteral(" pC"));
        m_levelSpinBox->setValue(level / factor);
    }
}

void ModeWidget::setMeasuredAt(bool measuredAtFarEnd)
{
    if (!m_locationCombo)
        return;
    const QSignalBlocker blocker(m_locationCombo);
    m_locationCombo->setCurrentIndex(measuredAtFarEnd ? 1 : 0);
}

// The order of the entries is part of the result, because filterFingerprint() hashes them in
// sequence.
QList<QPair<int, QVariant>> ModeWidget::parameters() const
{
    QList<QPair<int, QVariant>> result;
    result.append({LevelSemantic, sensitivityLevel()});
    const bool reprocess =
        m_viewModel ? m_viewModel->shouldReprocessPdEvents(isParameterLocked()) : false;
    result.append({ReprocessSemantic, reprocess});
    result.append({LocationSemantic, m_locationCombo && m_locationCombo->currentIndex() > 0});
    result.append(m_filterContainer->parameters());
    return result;
}

// The reprocess entry is not taken over, since parameters() works it out afresh from the view
// model and the lock. The whole list goes on to the filter container, the panel's own entries
// included.
void ModeWidget::setParameters(const QList<QPair<int, QVariant>>& parameters)
{
    for (const auto& entry : parameters) {
        if (entry.first == LevelSemantic) {
            setSensitivityLevel(entry.second.toDouble());
        } else if (entry.first == LocationSemantic && m_locationCombo) {
            const QSignalBlocker blocker(m_locationCombo);
            m_locationCombo->setCurrentIndex(entry.second.toBool() ? 1 : 0);
        }
    }
    m_filterContainer->setParameters(parameters);
}

QByteArray ModeWidget::filterFingerprint() const
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const auto list = parameters();
    for (const auto& entry : list) {
        // Key 37 is hashed as the bytes 25 00 00 00 in hexadecimal, followed by its value in byte
        // array form.
        const qint32 semantic = entry.first;
        char bytes[4];
        // Little-endian, whatever the machine, so fingerprints compare across builds.
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((quint32(semantic) >> (8 * i)) & 0xff);
        hash.addData(bytes, 4);
        hash.addData(entry.second.toByteArray());
    }
    return hash.result();
}

void ModeWidget::setFilterButtonEnabled(bool enabled)
{
    m_filterButton->setEnabled(enabled);
}

void ModeWidget::toggleSensitivityLevelPadding(bool morePadding)
{
    const int margin = morePadding ? 15 : 0;
    m_grid->setContentsMargins(0, margin, 0, margin);
}

void ModeWidget::toggleLockedParameter(bool lockParameter)
{
    m_filterContainer->setLocked(lockParameter);
}

bool ModeWidget::isParameterLocked() const
{
    // The button itself holds the lock state; a panel without one counts as unlocked.
    return m_lockButton && m_lockButton->isChecked();
}

void ModeWidget::setLevelVisible(bool visible)
{
    m_levelLabel->setVisible(visible);
    if (m_levelSpinBox)
        m_levelSpinBox->setVisible(visible);
}

} // namespace SensitivityCheck
