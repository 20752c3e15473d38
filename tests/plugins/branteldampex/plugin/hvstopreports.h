#pragma once

// What the program made of the stops of an HV source it drives: the managed device's stops (a
// normal stop or a failure) and the notifications of the device that the operator is shown, and
// whether one of them is the report of an unplanned stop with a given cause.

#include "common/hvsource/unplannedstop.h"
#include "core/statustype.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class HvStopReports : public QObject
{
public:
    // The device's notifications reach the operator with its managed name in front; the
    // source's own name is the one its plugin reports unplanned stops with.
    HvStopReports(DeviceManager& devices, ManagedDevice& hv, const QString& deviceName,
                  const QString& sourceName)
        : m_prefix(deviceName + QStringLiteral(": "))
        , m_sourceName(sourceName)
    {
        connect(&hv, &ManagedDevice::stopped, this,
                [this](bool normal, const ManagedDeviceUuid&) { stops.append(normal); });
        connect(&devices, &AbstractManager::notification, this,
                [this](StatusType type, const QString& text, int, int) {
                    if (text.startsWith(m_prefix))
                        notices.append({int(type), text});
                });
    }

    // The error notifications of the device.
    QStringList errors() const
    {
        QStringList result;
        for (const auto& notice : notices) {
            if (notice.first == StatusError)
                result.append(notice.second);
        }
        return result;
    }

    // The error notifications that report an unplanned stop of the cause with the source's
    // detail (empty: none), and what is known of the high voltage.
    QStringList unplannedStops(UnplannedStopCause cause, const QString& detail,
                               bool switchedOff) const
    {
        return matching([&](const QString& text) {
            return isUnplannedStop(text, cause, Detail::Exactly, detail, switchedOff);
        });
    }

    // The same with whatever detail the source gave.
    QStringList unplannedStops(UnplannedStopCause cause, bool switchedOff) const
    {
        return matching([&](const QString& text) {
            return isUnplannedStop(text, cause, Detail::Any, QString(), switchedOff);
        });
    }

    // Any error notification that reports an unplanned stop, of whatever cause.
    QStringList anyUnplannedStop() const
    {
        return matching([this](const QString& text) {
            for (int cause = int(UnplannedStopCause::SafetyCircuitOpen);
                 cause <= int(UnplannedStopCause::UnknownEnd); ++cause) {
                for (bool switchedOff : {true, false}) {
                    if (isUnplannedStop(text, UnplannedStopCause(cause), Detail::Any, QString(),
                                        switchedOff) ||
                        isUnplannedStop(text, UnplannedStopCause(cause), Detail::Exactly, QString(),
                                        switchedOff))
                        return true;
                }
            }
            return false;
        });
    }

    QList<bool> stops;
    QList<QPair<int, QString>> notices;

private:
    enum class Detail
    {
        Exactly,
        Any,
    };

    template <typename Test> QStringList matching(const Test& test) const
    {
        QStringList result;
        for (const QString& text : errors()) {
            if (test(text))
                result.append(text);
        }
        return result;
    }

    static QString withoutFullStop(QString text)
    {
        text = text.trimmed();
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text.trimmed();
    }

    // The operator's text is the framework's: whether it names the source itself or leaves that
    // to the managed device's name, and however it frames the detail, the text made with a
    // marker in place of the detail shows where the source's detail stands.
    bool isUnplannedStop(const QString& text, UnplannedStopCause cause, Detail match,
                         const QString& detail, bool switchedOff) const
    {
        const QString marker(QChar(0x1));
        for (const QString& name : {m_sourceName, QString()}) {
            if (match == Detail::Exactly && detail.isEmpty()) {
                if (text == m_prefix + unplannedStopText(name, {cause, QString(), switchedOff}))
                    return true;
                continue;
            }
            const QString framed = m_prefix + unplannedStopText(name, {cause, marker, switchedOff});
            const int at = framed.indexOf(marker);
            if (at < 0)
                continue;
            const QString head = framed.left(at);
            const QString tail = framed.mid(at + 1);
            if (text.size() <= head.size() + tail.size() || !text.startsWith(head) ||
                !text.endsWith(tail))
                continue;
            const QString shown = text.mid(head.size(), text.size() - head.size() - tail.size());
            if (match == Detail::Any || withoutFullStop(shown) == withoutFullStop(detail))
                return true;
        }
        return false;
    }

    QString m_prefix;
    QString m_sourceName;
};
