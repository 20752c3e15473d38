#pragma once

// The overflow notice of the calibration and sensitivity screens: a new charge channel of the
// running measurement gets its overflow flag, first false, then true, and exactly one error
// notification with the screen's text follows the true value.

#include "core/corecontext.h"
#include "core/messenger.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"

#include <QtTest>

// The error notifications with the text; other notices (late ones of an earlier step among them)
// may come meanwhile and do not count.
inline int overflowNotices(const QString& text)
{
    int count = 0;
    for (const Message& message : Messenger::instance()->messages()) {
        if (message.type() == int(Message::Error) && message.text() == text)
            ++count;
    }
    return count;
}

inline void checkOverflowReportedOnce(Measurement* current, const ManagedDeviceUuid& device,
                                      const QString& expected)
{
    // The start describes the recording afresh before the devices run; the channel comes after.
    QTRY_VERIFY(!CoreContext::instance()->measurementManager()->isPreparing());
    ChannelInfo info;
    info.id = 901;
    info.type = 2;
    info.semantic = 2;
    info.phaseId = 0;
    info.sampleRate = 1000.0;
    info.name = QStringLiteral("Charge");
    AbstractChannel* charge = current->addChannel(info, device);
    QVERIFY(charge);
    const int notices = overflowNotices(expected);
    ParameterHelper::addOverflow(current, charge->key(), false);
    // A false value stays quiet, also once the new parameter's late notices came.
    QTest::qWait(200);
    QCOMPARE(overflowNotices(expected), notices);
    ParameterHelper::addOverflow(current, charge->key(), true);
    QTRY_COMPARE(overflowNotices(expected), notices + 1);
    // One overflow, one message, however many notices of the flag follow.
    QTest::qWait(200);
    QCOMPARE(overflowNotices(expected), notices + 1);
}
