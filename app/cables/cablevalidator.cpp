/*
 * Judges a cable against six rules, both for text typed into a form field and for the cable's own
 * stored values. Binding a cable connects its change signal to validation, so the messages follow
 * later edits. For the stored values, check() turns each one into text and sends it through the
 * same validateField() that judges typed input, which keeps both paths to one set of limits.
 * Failures are kept as messages by field number, and the verdict is then read from those messages.
 */
#include "cables/cablevalidator.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/unitconverter.h"

#include <QLocale>
#include <QRegExp>

namespace {

enum Rule
{
    VoltageRule = 0,
    LocationRule = 1,
    LengthRule = 2,
    NumberRule = 3,
    TypeRule = 4,
    SegmentsRule = 5,
};

// Numbers are written and read in the default locale of the moment, so that a field accepts
// what it shows.
QString numberText(double value)
{
    return QLocale().toString(value, 'g', 6);
}

} // namespace

// The pattern asks for at least one character, so an empty location or number is not acceptable.
CableValidator::CableValidator(QObject* parent)
    : AbstractValidator(parent)
    , m_locationValidator(QRegExp(QStringLiteral(".+")))
    , m_numberValidator(QRegExp(QStringLiteral(".+")))
{
    // The limit is inclusive: 0.1 is acceptable, 0.05 is not.
    m_voltageValidator.setBottom(0.1);
}

CableValidator::~CableValidator() = default;

// The old cable is disconnected first, or its changes would go on triggering validation.
// Validation also runs for null, so the messages don't stay those of the former cable's last run.
void CableValidator::setCable(Cable* cable)
{
    if (m_cable)
        disconnect(m_cable, nullptr, this, nullptr);
    m_cable = cable;
    if (m_cable)
        connect(m_cable, &Cable::changed, this, &CableValidator::validate);
    validate();
}

QValidator::State CableValidator::validateField(QString& input, int& position, int field)
{
    // A validator keeps the locale it was made with; the default may have changed since.
    const QLocale locale;
    switch (field) {
    case VoltageRule:
        m_voltageValidator.setLocale(locale);
        return m_voltageValidator.validate(input, position);
    case LocationRule:
        m_locationValidator.setLocale(locale);
        return m_locationValidator.validate(input, position);
    case LengthRule: {
        bool ok = false;
        const double length = locale.toDouble(input, &ok);
        // There is no intermediate state here: text that is not yet a number, or a plain 0, is
        // Invalid at once.
        return ok && length > 0.0 ? QValidator::Acceptable : QValidator::Invalid;
    }
    case NumberRule: {
        // Blanks around the number are not stored; a number of blanks only is none.
        const QString number = input.trimmed();
        if (number.isEmpty())
            return QValidator::Intermediate;
        // Tested before the pattern, which would accept any text that is not empty.
        if (isNumberTaken(number))
            return QValidator::Invalid;
        m_numberValidator.setLocale(locale);
        return m_numberValidator.validate(input, position);
    }
    case TypeRule: {
        bool ok = false;
        // toInt reads plain digits independently of the locale, which matches the QString::number
        // text that check() passes in.
        const int code = input.toInt(&ok);
        return ok && code >= 1 && code <= 3 ? QValidator::Acceptable : QValidator::Invalid;
    }
    default:
        return QValidator::Invalid;
    }
}

// Only adds messages and clears none itself. Missing location or length leaves a message but does
// not affect the result; without a cable the result is false and no message is set.
bool CableValidator::check()
{
    Cable* cable = m_cable;
    if (!cable)
        return false;
    // The text is taken by value because validateField needs a string it may modify.
    const auto judge = [this](int field, QString text) {
        int position = 0;
        if (validateField(text, position, field) != QValidator::Acceptable)
            setMessage(field, ruleMessage(field));
    };
    // The stored voltage is converted first, so the lower limit of 0.1 applies to the RMS value.
    judge(VoltageRule, numberText(UnitConverter::peakToRms(cable->operationVoltage())));
    judge(LocationRule, cable->location());
    judge(LengthRule, numberText(cable->phaseLength(Cable::AllPhases)));
    // Asked of the cable directly, as this rule has no input text and validateField would answer
    // Invalid for it every time.
    if (cable->segments(Cable::AllPhases).isEmpty())
        setMessage(SegmentsRule, ruleMessage(SegmentsRule));
    judge(NumberRule, cable->cableNumber());
    judge(TypeRule, QString::number(cable->cableType()));
    const QHash<int, QString> failed = messages();
    return !failed.contains(NumberRule) && !failed.contains(VoltageRule) &&
           !failed.contains(TypeRule) && !failed.contains(SegmentsRule);
}

// Without a core or a manager no number counts as taken.
bool CableValidator::isNumberTaken(const QString& number) const
{
    CoreContext* core = CoreContext::existingInstance();
    const CableManager* cables = core ? core->cableManager() : nullptr;
    return cables && cables->containsCableNumber(number, m_cable, Qt::CaseInsensitive);
}

// A duplicate gets its own text, since the general message for this rule speaks of a missing
// number.
QString CableValidator::inputMessage(const QString& input, int field)
{
    if (field == NumberRule && !input.trimmed().isEmpty() && isNumberTaken(input.trimmed()))
        return tr("A cable with this number exists");
    return AbstractValidator::inputMessage(input, field);
}

QString CableValidator::ruleMessage(int field) const
{
    switch (field) {
    case VoltageRule:
        return tr("Uo must be greater than 0");
    case LocationRule:
        return tr("Cable location must be specified");
    case LengthRule:
        return tr("Cable length must be greater than 0");
    case NumberRule:
        return tr("Cable number must be specified");
    case TypeRule:
        return tr("Cable type must be specified");
    case SegmentsRule:
        return tr("Cable must contain segments");
    default:
        return QString();
    }
}
