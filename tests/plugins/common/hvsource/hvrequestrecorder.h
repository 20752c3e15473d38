#pragma once

// A protocol handler that does nothing but keep the inspect requests it is handed, each with
// its hash as the sender built it: what a debug page sends, read without a source behind it.
// A source's device object takes it as its handler (`HvSourcesBase::protocolHandler`) through a
// subclass that gives it back before the device is destroyed:
//
//   struct RecordedSource : Wavora {
//       explicit RecordedSource(HvRequestRecorder* r) { protocolHandler = r; }
//       ~RecordedSource() override { protocolHandler = nullptr; }
//   };

#include "common/hvsource/abstracthvdeviceprotocolhandler.h"

#include <QList>
#include <QPair>
#include <QVariantHash>

class HvRequestRecorder : public AbstractHvDeviceProtocolHandler
{
public:
    using Request = QPair<int, QVariantHash>;

    QList<Request> requests;

protected:
    void onInspectRequestIntern(InspectRequest request, const QVariantHash& hash) override
    {
        requests.append({int(request), hash});
    }

    void prepareIntern(const PrepareCmdData&, const QPair<double, double>&,
                       const QPair<double, double>&, const QPair<QTime, QTime>&) override
    {}
    void setTargetVoltageIntern(const SetTargetVoltageCmdData&) override {}
    void onShotFinished(bool) override {}
    void onHvEventIntern(HvEvents) override {}
    void onTestDurationIntern(const QTime&) override {}
    void onChargingStoppedIntern() override {}
    void onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData&) override {}
    void onSocketDisconnectedIntern() override {}
    void onConnectedIntern() override {}
    AbstractHvDeviceAdapter* createAdapter(QObject*) override { return nullptr; }
    void openIntern(const OpenCmdData&) override {}
    void onStatusFlagChanged(int, bool) override {}
    void onServerStateIntern(AbstractHvDeviceAdapter::HvDeviceStates,
                             AbstractHvDeviceAdapter::HvDeviceStates) override
    {}
};
