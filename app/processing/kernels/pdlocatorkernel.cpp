#include "processing/kernels/pdlocatorkernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/pdanalysis/pdlocprocess.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

const char* const Tag = "[PdLocatorKernel]:";
// A held event whose window the new one covers to more than this share is the same event.
constexpr double SameWindow = 0.999999;

enum ContainerSemantic
{
    CalibrationByLength = 2,
    CalibrationByVelocity = 3,
    SensitivityCheck = 10,
    Pinpointing = 11
};

void logFailure(const char* text, PdLocStatus status)
{
    qWarning().noquote() << Tag << text << AbstractKernel::statusText(int(status));
}

} // namespace

PdLocatorParams PdLocatorKernel::locate(const FloatChannel& channel, const Timespan& span,
                                        PdEventChannel& eventChannel, bool firstOnly,
                                        const PdLocatorParams& params, int containerSemantic,
                                        int operationMode)
{
    PdLocatorParams result(params);
    if (channel.sampleRate() > PdLoc::MaxFloat) {
        qWarning() << Tag << "Float overflow of sampleRate.";
        return result;
    }
    QList<PdLocEvent> located;
    for (const FloatChunk* chunk : KernelSupport::constChunksIn<FloatChunk>(channel, span)) {
        if (!chunk)
            continue;
        if (firstOnly && !located.isEmpty())
            break;
        result = params;
        QList<PdLocEvent> events;
        if (locateChunk(*chunk, containerSemantic, result, float(channel.sampleRate()), events)) {
            const double begin = chunk->timespan().begin();
            for (PdLocEvent& event : events) {
                event.setTime(event.time() + begin);
                event.setSecondTime(event.secondTime() + begin);
                event.setOperationMode(operationMode);
            }
            located.append(events);
        } else {
            qWarning() << Tag << "Error while locating pd events in chunk" << chunk->timespan();
        }
    }
    if (!located.isEmpty())
        mergeEvents(eventChannel, firstOnly ? located.mid(0, 1) : located);
    if (containerSemantic != CalibrationByLength && containerSemantic != CalibrationByVelocity)
        result = params;
    return result;
}

bool PdLocatorKernel::locateChunk(const FloatChunk& chunk, int containerSemantic,
                                  PdLocatorParams& params, float sampleRate,
                                  QList<PdLocEvent>& events)
{
    PdLocProcess process;
    PdLocSettings* settings = params.settings();
    settings->applyParams();
    settings->setSampleRate(sampleRate);
    PdLocStatus status = process.setParameters(settings);
    if (status != PdLocStatus::Ok) {
        logFailure("Error while setting locator params:", status);
        return false;
    }

    int mode = PdLocProcess::Localisation;
    if (containerSemantic == CalibrationByLength || containerSemantic == CalibrationByVelocity)
        mode = PdLocProcess::Calibration;
    else if (containerSemantic == SensitivityCheck)
        mode = PdLocProcess::SensitivityCheck;
    else if (containerSemantic == Pinpointing)
        mode = PdLocProcess::Pinpointing;
    status = process.setMode(mode);
    settings->takeParams();
    if (status != PdLocStatus::Ok) {
        logFailure("Error while setting mode:", status);
        return false;
    }
    if (containerSemantic == CalibrationByLength) {
        status = process.calibrateCableLength();
        settings->takeParams();
        if (status != PdLocStatus::Ok) {
            logFailure("Error while calibrating cable length:", status);
            return false;
        }
    } else if (containerSemantic == CalibrationByVelocity) {
        status = process.calibrateVelocity();
        settings->takeParams();
        if (status != PdLocStatus::Ok) {
            logFailure("Error whole calibrating velocity:", status);
            return false;
        }
    }

    status = process.locate(KernelSupport::samples(chunk), chunk.count(), events);
    settings->takeParams();
    if (status != PdLocStatus::Ok) {
        logFailure("Error while locating pd events:", status);
        return false;
    }
    return true;
}

void PdLocatorKernel::mergeEvents(PdEventChannel& eventChannel, const QList<PdLocEvent>& events)
{
    for (const PdLocEvent& event : events) {
        const double newBegin = std::min(event.time(), event.secondTime());
        const double newEnd = std::max(event.time(), event.secondTime());
        bool merged = false;
        for (const PdEventWithId& held : eventChannel.events()) {
            const PdLocEvent* h = held.first;
            const double heldBegin = std::min(h->time(), h->secondTime());
            const double heldEnd = std::max(h->time(), h->secondTime());
            const double overlap =
                std::max(0.0, std::min(heldEnd, newEnd) - std::max(heldBegin, newBegin));
            const double ratio = std::fabs(overlap) / std::fabs(heldEnd - heldBegin);
            if (!(ratio > SameWindow))
                continue;
            if (held.second.id() != 0)
                eventChannel.setEvent(held.second, event);
            else
                eventChannel.addEvents(QList<PdLocEvent>{event});
            merged = true;
            break;
        }
        if (!merged)
            eventChannel.addEvents(QList<PdLocEvent>{event});
    }
}
