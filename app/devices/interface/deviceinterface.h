/*
 * Defines the contract between the program and its devices as pure virtual operations without any
 * state. AbstractDevice answers those about identity, registered channels and parameters, and the
 * open-and-startable state; opening, measuring, data delivery and settings are left to the
 * concrete device.
 */
#pragma once

#include "devices/interface/channeldata.h"

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <QtPlugin>

class AbstractQueryObject;
class QLayout;
// The descriptions appear here only as references, so a declaration is enough; code that fills or
// reads them needs the full types.
struct ChannelInfo;
struct ParameterInfo;

// The operations through which the program drives any device, PD measuring devices and HV
// sources alike. The order of the operations is part of the contract with the plugins.
class DeviceInterface
{
public:
    virtual ~DeviceInterface() = default;

    virtual bool initialize() = 0;
    virtual bool shutdown() = 0;
    // AbstractDevice asks this while handling opened and closed, so the new state must be set
    // before either signal is emitted.
    virtual bool isOpen() const = 0;
    virtual int openState() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual QString serialNumber() const = 0;
    virtual QString deviceId() const = 0;
    virtual int deviceSemantic() const = 0;
    // Read when opened is handled, so the value must be known by then.
    virtual int maximumVoltage() const = 0;
    virtual double minimumTestVoltage() const = 0;
    virtual double maximumTestVoltage() const = 0;
    virtual QList<int> channels() const = 0;
    virtual bool channelInfo(int channelId, ChannelInfo& info) const = 0;
    virtual ChannelData takeChannelData(int channelId, int token, bool* ok) = 0;
    virtual QString phaseName(int phaseIndex) const = 0;
    virtual bool parameterInfo(int parameterId, ParameterInfo& info) const = 0;
    virtual QList<int> parameters() const = 0;
    virtual QVariant parameterValue(int parameterId) const = 0;
    virtual int setParameterValue(int parameterId, const QVariant& value) = 0;
    virtual QVariantHash settings() const = 0;
    virtual void setEnvironment(const AbstractQueryObject& environment) = 0;
    virtual void setSettings(const QVariantHash& settings) = 0;
    virtual void resetSettings() = 0;
    virtual bool hasWidget(int widgetKind) const = 0;
    virtual void createWidget(int widgetKind, QLayout* layout) = 0;
    virtual QPixmap icon() const = 0;
    virtual bool isReady() const = 0;
    virtual bool isOpenAndStartable() const = 0;
    virtual bool isStarted() const = 0;
    virtual QPair<int, QString> statusMessage(int statusCode) const = 0;
    virtual void setPartnerReady(bool ready) = 0;
    virtual void start() = 0;
    virtual void stop(bool relax) = 0;
    virtual void disengage() = 0;
    virtual void acknowledge(int token) = 0;
};

// Makes the interface known to qobject_cast and to Q_INTERFACES in AbstractDevice; program and
// plugins must agree on the identifier string.
Q_DECLARE_INTERFACE(DeviceInterface, "DeviceInterface")
