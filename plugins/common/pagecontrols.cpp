#include "common/pagecontrols.h"

#include "common/socketstatename.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

int findDoubleData(const QComboBox* combo, const QVariant& value)
{
    if (!combo || !value.isValid())
        return -1;
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    if (!ok)
        return -1;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        if (!data.isValid())
            continue;
        const double item = data.toDouble(&ok);
        if (!ok)
            continue;
        // Exact zeros match each other; any other pair within a relative 1e-12.
        if (item == wanted ||
            std::abs(item - wanted) * 1e12 <= std::min(std::abs(item), std::abs(wanted)))
            return i;
    }
    return -1;
}

void remeasureList(QComboBox* combo)
{
    // A change of style is what has a combo box drop both of its measured sizes.
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(combo, &change);
    combo->updateGeometry();
}

void setChangingParam(QWidget* widget, bool changing)
{
    // A new polish restyles the control and its children: only a change of the mark needs it.
    if (!widget || widget->property("changingParam") == QVariant(changing))
        return;
    widget->setProperty("changingParam", changing);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QString parameterValueText(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    if (value.type() == QVariant::ByteArray) {
        // The devices' configuration entries are raw bytes (addresses, serial numbers): shown
        // as such unless they are plain text.
        const QByteArray bytes = value.toByteArray();
        const bool printable =
            std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c >= 0x20 && c < 0x7f; });
        return printable ? QString::fromLatin1(bytes) : QString::fromLatin1(bytes.toHex(' '));
    }
    if (value.type() != QVariant::List)
        return value.toString();
    QString text;
    for (const QVariant& element : value.toList())
        text += element.toString() + QStringLiteral(", ");
    if (text.size() > 2)
        text.chop(2);
    return text;
}

bool inspectEventMessage(int event, const QVariantHash& hash, QString* message,
                         QString* socketState)
{
    const QString text = hash.value(QStringLiteral("text")).toString();
    switch (event) {
    case 0:
        *message = text;
        return true;
    case 1:
        *message = QStringLiteral("Warning: ") + text;
        return true;
    case 2:
        *message = QStringLiteral("connection state (%1)").arg(text);
        return true;
    case 3: {
        const QString name = socketStateName(hash.value(QStringLiteral("int"), 0).toInt());
        if (socketState)
            *socketState = name;
        *message = QStringLiteral("socket state (%1)").arg(name);
        return true;
    }
    default:
        return false;
    }
}

QString timedLogLine(const QString& message)
{
    return QStringLiteral("[%1]: %2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")), message);
}
