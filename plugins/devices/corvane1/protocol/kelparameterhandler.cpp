#include "protocol/kelparameterhandler.h"

#include "device/corvaneparameters.h"

namespace {
constexpr quint16 GetMeasurementState = 0x0F41;
} // namespace

KelParameterHandler::KelParameterHandler(AbstractParameterContainer* parameters, QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_parameters(parameters)
{}

QList<quint16> KelParameterHandler::commands() const
{
    return {0x0100, 0x0F20, 0x0F22, 0x0F24, 0x0F25, 0x0F26, 0x0F27, 0x0F2A,
            0x0F2B, 0x0F2C, 0x0F63, 0x0F40, 0x0F41, 0x0F42, 0x0F44, 0x0F45,
            0x0F46, 0x0F47, 0x0F48, 0x0F4A, 0x0F4B, 0x0F4C, 0x0F5C, 0x0F83};
}

// The block requests, their answers and the set commands come with the command translator and
// the payload codec; until then only the measurement state, the keep-alive, is asked for.
void KelParameterHandler::requestParameter(int parameterId)
{
    if (parameterId == CorvaneParameters::MeasurementStateId)
        emit sendZepCommand(GetMeasurementState, QByteArray());
}

void KelParameterHandler::requestParameters(const QList<int>& parameterIds)
{
    for (int id : parameterIds)
        requestParameter(id);
}

void KelParameterHandler::changeParameters(const QList<int>&) {}

void KelParameterHandler::onZepPacket(quint16, quint16, quint16, const QByteArray&) {}
