#include "processing/kernels/pdlocatorkernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/pdanalysis/pdlocprocess.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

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

// The time windows of the events a channel holds, looked up by the begin of the window. A held
// window that a new one covers to more than SameWindow of its own length begins at most a
// millionth of its length (which cannot exceed the new window's) before the new window and
// before its end, so only windows beginning in that range are candidates; among the candidates
// that match, the one first in the channel's order decides, as a scan of all of them would.
class HeldWindows
{
public:
    explicit HeldWindows(const PdEventChannel& channel)
    {
        QList<int> indices;
        const PdEventWithIdList held = channel.events(&indices);
        m_entries.reserve(size_t(held.size()));
        for (int i = 0; i < held.size(); ++i)
            add(*held.at(i).first, held.at(i).second, indices.at(i));
    }

    // The entry of the held event that the window [begin, end] replaces; -1 for none.
    int match(double begin, double end) const
    {
        const double margin = 1e-5 * (end - begin) + 1e-12 * std::fabs(begin);
        int best = -1;
        for (auto it = m_byBegin.lower_bound(begin - margin);
             it != m_byBegin.end() && it->first <= end; ++it) {
            const Entry& e = m_entries[size_t(it->second)];
            const double overlap = std::max(0.0, std::min(e.end, end) - std::max(e.begin, begin));
            const double ratio = std::fabs(overlap) / std::fabs(e.end - e.begin);
            if (ratio > SameWindow && (best < 0 || e.index < m_entries[size_t(best)].index))
                best = it->second;
        }
        return best;
    }

    void add(const PdLocEvent& event, const PdEventId& id, int index)
    {
        const int entry = int(m_entries.size());
        m_entries.push_back(Entry{windowBegin(event), windowEnd(event), id, index, true});
        m_byBegin.emplace(m_entries.back().begin, entry);
    }

    void replace(int entry, const PdLocEvent& event)
    {
        Entry& e = m_entries[size_t(entry)];
        auto range = m_byBegin.equal_range(e.begin);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == entry) {
                m_byBegin.erase(it);
                break;
            }
        }
        e.begin = windowBegin(event);
        e.end = windowEnd(event);
        m_byBegin.emplace(e.begin, entry);
    }

    // The id of an entry; events added during this merge learn theirs from the channel when
    // they are first needed.
    PdEventId id(int entry, const PdEventChannel& channel)
    {
        Entry& e = m_entries[size_t(entry)];
        if (!e.idKnown) {
            QList<int> indices;
            const PdEventWithIdList held = channel.events(&indices);
            const int position = indices.indexOf(e.index);
            if (position >= 0)
                e.id = held.at(position).second;
            e.idKnown = true;
        }
        return e.id;
    }

    void addUnknown(const PdLocEvent& event, int index)
    {
        add(event, PdEventId(), index);
        m_entries.back().idKnown = false;
    }

    static double windowBegin(const PdLocEvent& e) { return std::min(e.time(), e.secondTime()); }
    static double windowEnd(const PdLocEvent& e) { return std::max(e.time(), e.secondTime()); }

private:
    struct Entry
    {
        double begin;
        double end;
        PdEventId id;
        int index; // position in the channel's order
        bool idKnown;
    };
    std::vector<Entry> m_entries;
    std::multimap<double, int> m_byBegin;
};

} // namespace

void PdLocatorKernel::mergeEvents(PdEventChannel& eventChannel, const QList<PdLocEvent>& events)
{
    HeldWindows held(eventChannel);
    for (const PdLocEvent& event : events) {
        const int entry =
            held.match(HeldWindows::windowBegin(event), HeldWindows::windowEnd(event));
        if (entry >= 0) {
            const PdEventId id = held.id(entry, eventChannel);
            if (id.id() != 0) {
                if (!eventChannel.setEvent(id, event).isNull())
                    held.replace(entry, event);
                continue;
            }
        }
        const Timespan added = eventChannel.addEvents(QList<PdLocEvent>{event});
        if (!added.isNull())
            held.addUnknown(event, int(added.begin()));
    }
}
