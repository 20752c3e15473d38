#pragma once

#include "devices/interface/abstractdevice.h"

#include <QPixmap>

// A device that answers every operation neutrally and records the registration hooks, with the
// registry state the hook saw.
class NeutralDevice : public AbstractDevice
{
public:
    using AbstractDevice::AbstractDevice;

    QStringList hookCalls;

    void parameterRegistered(int parameterId) override
    {
        ParameterInfo info;
        const bool found = parameterInfo(parameterId, info);
        hookCalls.append(QStringLiteral("parameter %1 %2 %3")
                             .arg(parameterId)
                             .arg(found ? QStringLiteral("found") : QStringLiteral("missing"))
                             .arg(info.name));
    }
    void createChunkCreator(int channelId) override
    {
        ChannelInfo info;
        const bool found = channelInfo(channelId, info);
        hookCalls.append(QStringLiteral("channel %1 %2 %3")
                             .arg(channelId)
                             .arg(found ? QStringLiteral("found") : QStringLiteral("missing"))
                             .arg(info.name));
    }

    bool initialize() override { return true; }
    bool shutdown() override { return true; }
    bool isOpen() const override { return false; }
    int openState() const override { return 0; }
    void open() override {}
    void close() override {}
    int deviceSemantic() const override { return 1; }
    int maximumVoltage() const override { return 0; }
    double minimumTestVoltage() const override { return 0.0; }
    double maximumTestVoltage() const override { return 0.0; }
    ChannelData takeChannelData(int, int, bool* ok) override
    {
        if (ok)
            *ok = false;
        return ChannelData();
    }
    QString phaseName(int) const override { return QString(); }
    QVariant parameterValue(int) const override { return QVariant(); }
    int setParameterValue(int, const QVariant&) override { return -1; }
    QVariantHash settings() const override { return QVariantHash(); }
    void setEnvironment(const AbstractQueryObject&) override {}
    void setSettings(const QVariantHash&) override {}
    void resetSettings() override {}
    bool hasWidget(int) const override { return false; }
    void createWidget(int, QLayout*) override {}
    QPixmap icon() const override { return QPixmap(); }
    bool isReady() const override { return false; }
    bool isStarted() const override { return false; }
    QPair<int, QString> statusMessage(int) const override { return {0, QString()}; }
    void setPartnerReady(bool) override {}
    void start() override {}
    void stop(bool) override {}
    void disengage() override {}
    void acknowledge(int) override {}
};
