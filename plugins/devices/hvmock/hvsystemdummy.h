#pragma once

#include "devices/interface/abstractdevice.h"
#include "devices/operationmode.h"

#include <QHash>
#include <QMap>
#include <QVariant>
#include <QVariantHash>

// A high-voltage source that the operator runs by hand, with no hardware behind it: it opens
// and closes at once, keeps its operation mode, test voltage and source type, announces starts
// and stops and, in single-shot mode, stops itself 5 s after each start. It delivers no data.
class HvSystemDummy : public AbstractDevice
{
    Q_OBJECT
public:
    enum ParameterId
    {
        OperationModeParameter = 1000,
        TestVoltageParameter = 1001,
        HvSourceTypeParameter = 1006,
    };

    explicit HvSystemDummy(QObject* parent = nullptr);

    bool initialize() override;
    bool shutdown() override;
    bool isOpen() const override;
    int openState() const override;
    void open() override;
    void close() override;
    int deviceSemantic() const override;
    int maximumVoltage() const override;
    double minimumTestVoltage() const override;
    double maximumTestVoltage() const override;
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    QString phaseName(int phaseIndex) const override;
    QVariant parameterValue(int parameterId) const override;
    int setParameterValue(int parameterId, const QVariant& value) override;
    QVariantHash settings() const override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    void setSettings(const QVariantHash& settings) override;
    void resetSettings() override;
    bool hasWidget(int widgetKind) const override;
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

    // The last operation mode set, the noise mode excepted.
    int currentOperationMode() const { return m_operationMode; }
    bool developMode() const { return m_developMode; }

    // The modes a develop-mode control panel offers besides "Wavora", by name.
    static const QMap<QString, OperationMode>& operationModeNames();
    // The mode a variant carries: an "OperationMode" value, else its integer, else 0.
    static OperationMode toOperationMode(const QVariant& value);

signals:
    void startDemoMode(int mode, double value);

public slots:
    void onOperationModeChanged(OperationMode operationMode);
    void onTestVoltageChanged(double testVoltage);
    void onSingleShotModeChanged(bool enabled);
    void onHvSourceTypeChanged(int type);
    void sendStop();

private:
    QVariantHash m_settings;
    QHash<int, QVariant> m_values;
    bool m_singleShot = false;
    int m_operationMode = OperationModeSinus;
    bool m_developMode = false;
};
