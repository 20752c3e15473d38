/*
 * Turns an HV source's numbered events into text for a debug page's fields and logs, and the
 * page's inputs back into a request. Controls works on widgets handed to it in Fields: showEvent
 * and showOpenState write to them, while prepareRequest and the target voltage methods read them.
 * Log text takes one path, through append, which stamps it, keeps a copy in m_text and hands it to
 * m_lines for the view. Voltages are typed in kV but leave here in volts.
 */
#include "hvdebugpage.h"

#include "testduration.h"

#include "devices/operationmodeinfo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <iterator>

namespace HvDebugPage {

// Parses in the C locale, so the decimal point works whatever the system's language. Empty or
// unparsable text counts as 0, which callers can't tell from a typed 0.
double number(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? value : 0.0;
}

int integer(const QString& text)
{
    bool ok = false;
    const int value = QLocale::c().toInt(text.trimmed(), &ok);
    return ok ? value : 0;
}

// Uses arg's default format of six significant digits, so 1234567 becomes 1.23457e+06.
QString general(double value)
{
    return QStringLiteral("%1").arg(value);
}

QString logLine(const QString& text)
{
    // Both values go into one arg call, so a %1 inside the logged text is left as it is and not
    // taken for a placeholder.
    return QStringLiteral("[%1]: %2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")), text);
}

void showModes(QComboBox* combo, const QVariantList& list)
{
    // The source reads its parameters again now and then: the expert's choice stays.
    const QVariant chosen = combo->currentData();
    // The choice is remembered by mode number, as clear discards the item. -1 stands for no
    // earlier choice. If the mode is missing from the new list, the combo box stays on its first
    // entry.
    const int chosenMode =
        chosen.isValid() ? int(chosen.value<OperationModeInfo>().operationMode()) : -1;
    combo->clear();
    for (const QVariant& element : list) {
        const OperationModeInfo mode = element.value<OperationModeInfo>();
        QStringList kinds;
        if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime))
            kinds << QStringLiteral("time");
        if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount))
            kinds << QStringLiteral("shotcount");
        QString text = mode.name();
        if (!kinds.isEmpty())
            text += QStringLiteral("(%1)").arg(kinds.join(QStringLiteral(", ")));
        combo->addItem(QIcon(), text, QVariant::fromValue(mode));
        if (int(mode.operationMode()) == chosenMode)
            combo->setCurrentIndex(combo->count() - 1);
    }
}

void showVoltageRanges(QComboBox* combo, const QVariantList& list)
{
    combo->clear();
    for (const QVariant& element : list) {
        bool ok = false;
        double volts = element.toDouble(&ok);
        if (!ok)
            volts = 0.0;
        // Only the label is rounded to whole kV, so 36500 V reads 37. The item's data keeps the
        // element as received, and prepareRequest passes that on.
        combo->addItem(QIcon(), QString::number(qRound(volts / 1000.0), 'f', 0), element);
    }
}

QString remainingText(const QVariant& value)
{
    TestDuration duration;
    if (value.userType() == qMetaTypeId<TestDuration>() || value.canConvert<TestDuration>())
        duration = value.value<TestDuration>();
    // Shot count is tested first, so a duration carrying both flags shows its shots and not its
    // time.
    if (duration.type().testFlag(TestDuration::TestDurationShotCount))
        return QString::number(duration.shotCount());
    if (duration.type().testFlag(TestDuration::TestDurationTime))
        return duration.time().toString(QStringLiteral("hh:mm:ss"));
    return QStringLiteral("-");
}

// The order of m_views fixes the view indexes: 0 for the log, 1 for signals, 2 for states. Views
// are added to m_lines in the same order, and append relies on both matching. The callbacks hold
// plain pointers, so the views must still exist whenever m_lines calls them.
Controls::Controls(const Fields& fields)
    : m_fields(fields)
    , m_views{fields.log, fields.signalsLog, fields.statesLog}
{
    for (QPlainTextEdit* view : m_views)
        m_lines.addView([view](const QString& lines) { view->appendPlainText(lines); });
}

QString Controls::openStateName(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Disconnected");
    case 1:
        return QStringLiteral("Connecting");
    case 2:
        return QStringLiteral("Connected");
    case 3:
        return QStringLiteral("Disconnecting");
    default:
        return QString();
    }
}

// Returns false for an event number it doesn't handle and leaves the fields untouched. A key
// missing from the hash reads as empty text or 0.
bool Controls::showEvent(int event, const QVariantHash& hash)
{
    const QString text = hash.value(QStringLiteral("text")).toString();
    const double min = hash.value(QStringLiteral("min")).toDouble();
    const double max = hash.value(QStringLiteral("max")).toDouble();
    switch (event) {
    case 0:
        m_fields.socketState->setText(text);
        stateLine(QStringLiteral("socket state %1").arg(text));
        return true;
    case 1:
        m_fields.socketError->setText(text);
        return true;
    case 2:
        logLine(text);
        return true;
    case 3:
        signalLine(text);
        return true;
    case 4:
        m_fields.voltage->setText(
            QStringLiteral("%1[V]").arg(general(hash.value(QStringLiteral("voltage")).toDouble())));
        return true;
    case 5:
        m_fields.current->setText(
            QStringLiteral("%1[A]").arg(general(hash.value(QStringLiteral("current")).toDouble())));
        return true;
    case 6:
        m_fields.voltageRange->setText(
            QStringLiteral("%1 .. %2[V]").arg(general(min), general(max)));
        // A new range also resets the target voltage to its lower end, in kV: a min of 5000 V puts
        // 5 in the field and replaces what was typed there.
        m_fields.targetVoltage->setText(QString::number(min * 0.001, 'g', 6));
        return true;
    case 7:
        m_fields.currentRange->setText(
            QStringLiteral("%1 .. %2[A]").arg(general(min), general(max)));
        return true;
    case 8:
        // The limits of this event are times, so they are read from the hash again instead of
        // using the doubles above.
        m_fields.timeRange->setText(
            QStringLiteral("%1 .. %2")
                .arg(hash.value(QStringLiteral("min")).toTime().toString(QStringLiteral("h:m:s")),
                     hash.value(QStringLiteral("max")).toTime().toString(QStringLiteral("h:m:s"))));
        return true;
    case 9:
        showModes(m_fields.modes, hash.value(QStringLiteral("list")).toList());
        return true;
    case 10:
        m_fields.remaining->setText(remainingText(hash.value(QStringLiteral("remaining"))));
        return true;
    case 11:
        m_fields.deviceState->setText(text);
        return true;
    case 12:
        stateLine(QStringLiteral("Int connect state %1")
                      .arg(openStateName(hash.value(QStringLiteral("int")).toInt())));
        return true;
    default:
        return false;
    }
}

void Controls::showOpenState(int state)
{
    const QString name = openStateName(state);
    m_fields.deviceConnection->setText(name);
    stateLine(QStringLiteral("Ext connect state %1").arg(name));
}

int Controls::viewOf(QPlainTextEdit* view) const
{
    const auto found = std::find(std::begin(m_views), std::end(m_views), view);
    return found == std::end(m_views) ? -1 : int(found - std::begin(m_views));
}

void Controls::append(int view, const QString& text)
{
    // The qualification is needed because the member logLine hides the free function of the same
    // name.
    const QString line = HvDebugPage::logLine(text);
    // A new piece when the line would not fit in the last one's capacity.
    constexpr int PieceCapacity = 65536;
    // The 1 is for the newline. Starting a new piece before the capacity is exceeded spares the
    // long text from being reallocated and copied as it grows. A line of 70000 characters gets a
    // piece of its own with room for 70001.
    if (m_text.isEmpty() || m_text.last().size() + line.size() + 1 > m_text.last().capacity()) {
        m_text.append(QString());
        m_text.last().reserve(std::max(PieceCapacity, line.size() + 1));
    }
    QString& piece = m_text.last();
    piece += line;
    piece += QLatin1Char('\n');
    m_lines.add(view, line);
}

void Controls::logLine(const QString& text)
{
    append(0, text);
}

void Controls::signalLine(const QString& text)
{
    append(1, text);
}

void Controls::stateLine(const QString& text)
{
    append(2, text);
}

// Takes one of the three log views, as any other yields index -1. The text kept in m_text stays;
// only clearLogs empties that.
void Controls::clearLog(QPlainTextEdit* view)
{
    m_lines.drop(viewOf(view));
    view->clear();
}

void Controls::clearLogs()
{
    m_lines.dropAll();
    for (QPlainTextEdit* view : m_views)
        view->clear();
    m_text.clear();
}

// Blanks the shown values and puts both test lengths back to 1. The target voltage, the mode and
// range lists and the logs keep their contents.
void Controls::resetValues()
{
    for (QLabel* label :
         {m_fields.socketState, m_fields.socketError, m_fields.voltage, m_fields.current,
          m_fields.voltageRange, m_fields.currentRange, m_fields.timeRange, m_fields.remaining,
          m_fields.deviceState, m_fields.deviceConnection})
        label->clear();
    m_fields.time->setText(QStringLiteral("1"));
    m_fields.shotCount->setText(QStringLiteral("1"));
}

// Returns false and leaves the hash alone when no mode is selected, as with an empty list.
// Otherwise the hash's former contents are replaced.
bool Controls::prepareRequest(QVariantHash* hash) const
{
    const QVariant data = m_fields.modes->currentData(Qt::UserRole);
    if (!data.canConvert<OperationModeInfo>())
        return false;
    const OperationModeInfo mode = data.value<OperationModeInfo>();
    *hash = {{QStringLiteral("mode"), QVariant::fromValue(mode)},
             {QStringLiteral("targetVoltage"), targetVoltage()},
             {QStringLiteral("voltageRange"), m_fields.voltageRanges->currentData(Qt::UserRole)}};
    // A length is added only if the mode supports it and its button is checked, so the request may
    // carry neither key. Unparsable text is sent as 0.
    if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime) && m_fields.timeButton->isChecked())
        hash->insert(QStringLiteral("time"), integer(m_fields.time->text()));
    if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount) &&
        m_fields.shotCountButton->isChecked())
        hash->insert(QStringLiteral("shotcount"), integer(m_fields.shotCount->text()));
    return true;
}

// Steps from the typed value, with unparsable text counting as 0, and applies no limits. A field
// of 12.5 and a step of 0.5 show 13 and return 13000 V. The field is rounded to six digits, the
// returned value is not.
double Controls::stepTargetVoltage(double stepKv)
{
    const double kv = number(m_fields.targetVoltage->text()) + stepKv;
    m_fields.targetVoltage->setText(QString::number(kv, 'g', 6));
    return kv * 1000.0;
}

double Controls::targetVoltage() const
{
    return number(m_fields.targetVoltage->text()) * 1000.0;
}

} // namespace HvDebugPage
