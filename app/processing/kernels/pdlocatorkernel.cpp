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

namespace {

// The held event whose window [begin, end] covers to more than SameWindow of the held window's
// own length; null for none. Such a window begins at most a millionth of its length (which
// cannot exceed the new window's) before the new window and before its end, so only windows
// beginning in that range are candidates; among the candidates that match, the one first in the
// channel's order decides, as a scan of all of them would.
const PdEventWindow* coveredWindow(const PdEventWindowList& candidates, double begin, double end)
{
    const PdEventWindow* best = nullptr;
    for (const PdEventWindow& w : candidates) {
        const double overlap = std::max(0.0, std::min(w.end, end) - std::max(w.begin, begin));
        const double ratio = std::fabs(overlap) / std::fabs(w.end - w.begin);
        if (ratio > SameWindow && (!best || w.index < best->index))
            best = &w;
    }
    return best;
}

double windowBegin(const PdLocEvent& e)
{
    return std::min(e.time(), e.secondTime());
}

double windowEnd(const PdLocEvent& e)
{
    return std::max(e.time(), e.secondTime());
}

} // namespace

void PdLocatorKernel::mergeEvents(PdEventChannel& eventChannel, const QList<PdLocEvent>& events)
{
    // The channel keeps its windows indexed and updates them with every event added here, so a
    // merge costs the same however many events the channel holds. Replacements are written
    // together at the end, so that a chunk holding several replaced events is copied once;
    // until then their new windows stand in for the held ones.
    QList<QPair<PdEventId, PdLocEvent>> replacements;
    PdEventWindowList replaced;
    for (const PdLocEvent& event : events) {
        const double begin = windowBegin(event);
        const double end = windowEnd(event);
        const double margin = 1e-5 * (end - begin) + 1e-12 * std::fabs(begin);
        PdEventWindowList candidates = eventChannel.windowsBeginningIn(begin - margin, end);
        if (!replaced.isEmpty()) {
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                            [&](const PdEventWindow& w) {
                                                for (const PdEventWindow& r : qAsConst(replaced)) {
                                                    if (r.index == w.index)
                                                        return true;
                                                }
                                                return false;
                                            }),
                             candidates.end());
            for (const PdEventWindow& r : qAsConst(replaced)) {
                if (r.begin >= begin - margin && r.begin <= end)
                    candidates.append(r);
            }
        }
        const PdEventWindow* held = coveredWindow(candidates, begin, end);
        if (held && held->id.id() != 0) {
            PdEventWindow now = *held;
            replacements.append(qMakePair(now.id, event));
            now.begin = begin;
            now.end = end;
            bool known = false;
            for (PdEventWindow& r : replaced) {
                if (r.index == now.index) {
                    r = now;
                    known = true;
                }
            }
            if (!known)
                replaced.append(now);
            continue;
        }
        eventChannel.addEvents(QList<PdLocEvent>{event});
    }
    if (!replacements.isEmpty())
        eventChannel.setEvents(replacements);
}
