/*
 * Declares a full implementation of the device interface that has no members of its own, so it can
 * take a place in a device list where a real object is needed. Its answers are constants, and
 * callers learn from the negative ones that there is nothing to operate.
 */
#pragma once

#include "devices/interface/abstractdevice.h"

// A device that answers every query with an empty or negative value and ignores every command.
// It stands for a data-exchange plugin among the managed devices.
class NullDevice : public AbstractDevice
{
    Q_OBJECT
public:
    // The parent is passed on to the base class; nothing is opened or allocated here.
    explicit NullDevice(QObject* parent = nullptr);

    bool initialize() override;
    bool shutdown() override;
    bool isOpen() const override;
    int openState() const override;
    void open() override;
    void close() override;
    QString serialNumber() const override;
    int deviceSemantic() const override;
    int maximumVoltage() const override;
    double minimumTestVoltage() const override;
    double maximumTestVoltage() const override;
    // The list is empty, so a loop over the channels does not get as far as channelInfo() or
    // takeChannelData().
    QList<int> channels() const override;
    bool channelInfo(int channelId, ChannelInfo& info) const override;
    // Sets ok to false if it is given and returns default data.
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    QString phaseName(int phaseIndex) const override;
    // Returns false and does not write to info.
    bool parameterInfo(int parameterId, ParameterInfo& info) const override;
    QList<int> parameters() const override;
    QVariant parameterValue(int parameterId) const override;
    // Returns -1 for each id and value, which means that nothing was accepted.
    int setParameterValue(int parameterId, const QVariant& value) override;
    QVariantHash settings() const override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    void setSettings(const QVariantHash& settings) override;
    void resetSettings() override;
    bool hasWidget(int widgetKind) const override;
    // Adds nothing to the layout, in keeping with hasWidget(), which answers false.
    void createWidget(int widgetKind, QLayout* layout) override;
    QPixmap icon() const override;
    bool isReady() const override;
    bool isStarted() const override;
    QPair<int, QString> statusMessage(int statusCode) const override;
    void setPartnerReady(bool ready) override;
    void start() override;
    void stop(bool relax) override;
    void disengage() override;
    void acknowledge(int token) override;
};
