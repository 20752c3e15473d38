// Saves a PD-event channel again and again until it is killed ("helper_pdeventwriter FOLDER
// EVENTS"), as a recording does: save g adds chunk g of EVENTS events with test voltage g and
// sets the test voltage of every event of chunks g - 1 and g - 2 to g in place, then saves the
// channel. After save g chunk c holds test voltage min(c + 2, g) in every event. It goes on
// after what the folder already holds and prints "stored g" once save g is on disk.

#include "core/corecontext.h"
#include "data/channels/pdeventchannel.h"
#include "data/storage/pdeventchannelfilebackend.h"

#include <QCoreApplication>
#include <QUuid>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    CoreContext::registerMetaTypes();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int events = QByteArray(argv[2]).toInt();
    const DataContainerUuid container(QUuid::createUuid());
    const ManagedDeviceUuid device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));
    ChannelInfo info;
    info.id = 7;
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = 1.0;
    auto* backend = new PdEventChannelFileBackend(ChannelKey(container, device, 7),
                                                  folder + "/ch_7_1.dat", 0, 6);
    PdEventChannel channel(info, container, device, backend);
    if (!channel.initialize())
        return 3;
    int next = channel.chunkCount();
    std::printf("ready %d\n", next);
    std::fflush(stdout);
    for (int saved = 0; saved < 100000; ++saved, ++next) {
        QList<PdLocEvent> added;
        for (int i = 0; i < events; ++i) {
            PdLocEvent event;
            event.setTime(next + i / double(events));
            event.setPosition(10.0 * i);
            event.setTestVoltage(next);
            event.clearPadding();
            added.append(event);
        }
        if (channel.addEvents(added).isNull())
            return 4;
        const QList<Timespan> spans = channel.chunkTimespans();
        for (int c = std::max(0, next - 2); c < next; ++c) {
            const Timespan chunk = spans.value(c);
            for (int k = int(chunk.begin()); k < int(chunk.end()); ++k) {
                if (PdLocEvent* event = channel.writableEvent(Timespan(k, k + 1)))
                    event->setTestVoltage(next);
            }
        }
        if (!channel.write(InfiniteTimespan))
            return 5;
        std::printf("stored %d\n", next);
        std::fflush(stdout);
    }
    return 0;
}
