#pragma once

// How the tests steer the typezero plugin, an importer whose task reader hands measurements over
// channel by channel (request type 0). Reach it by casting the plugin's root object.

#include <QList>
#include <QtPlugin>

class TypeZeroControl
{
public:
    // What is wrong with a chunk as the source hands it over.
    enum class Flaw
    {
        None,
        // Announced, but takeChannelData refuses its token.
        Untakeable,
        // For a channel the measurement node does not describe.
        UnknownChannel,
        // Two bytes more than its whole samples.
        PartialSample,
        // Starts at time 0 again, over the data its channel already has.
        Rewound,
        // Handed over without bytes.
        Empty,
    };

    // One announced chunk: the channel it belongs to and the float samples it carries. The
    // chunks of a channel follow each other in time (the channel's rate is 1000 Hz), and the
    // k-th sample of channel c is c * 10000 + k. A flawed chunk reaches only the affected
    // requests (below); the others do without it.
    struct Chunk
    {
        int channelId = 0;
        int samples = 0;
        Flaw flaw = Flaw::None;
    };

    // The source the next reader loads: that many tasks with that many measurements each. Every
    // measurement node carries one channel node per distinct channel of the chunks (float
    // samples, unit "V") and one parameter node ("Gain", 2.5 dB) per channel.
    virtual void setSource(int tasks, int measurementsPerTask) = 0;
    // The chunks announced for every accepted request, in this order.
    virtual void setChunks(const QList<Chunk>& chunks) = 0;
    // Chunks are announced but takeChannelData hands over no bytes.
    virtual void setEmptyDeliveries(bool empty) = 0;
    // Requests are accepted and then end with measurementDataRequestFailed.
    virtual void setFailing(bool failing) = 0;
    // Requests end with measurementDataRequestFailed after that many of their chunks (at their
    // end when they have fewer); never when negative.
    virtual void setFailingAfter(int chunks) = 0;
    // Requests fall silent after that many of their chunks: no further chunk, no end; never
    // when negative.
    virtual void setSilentAfter(int chunks) = 0;
    // Further measurementDataRequestFinished reports after the first one.
    virtual void setSurplusCompletions(int count) = 0;
    // Further chunks after the end of a request, continuing its first channel.
    virtual void setLateChunks(int count) = 0;
    // The faults (failing, silence, surplus completions, late chunks, empty deliveries, flawed
    // chunks) hit only the requests of these ordinals, counted from 1 over the requests a
    // reader accepted; every request when empty.
    virtual void setAffectedRequests(const QList<int>& ordinals) = 0;
    // The query ids of the requests accepted since the last setSource or resetControl, the
    // first of a reader first: the ordinals above count along this list per reader.
    virtual QList<int> acceptedRequests() const = 0;
    // The answers come later from a thread of the plugin's own instead of at once.
    virtual void setAnswersFromAnotherThread(bool later) = 0;
    // Answers of the plugin's own threads not given in full yet: when this is zero, every signal
    // of every reader of the plugin has been sent.
    virtual int answersInFlight() const = 0;
    // Back to one task with one measurement, one chunk of 100 samples on channel 1, answers at
    // once, no faults.
    virtual void resetControl() = 0;

protected:
    ~TypeZeroControl() = default;
};

Q_DECLARE_INTERFACE(TypeZeroControl, "corvane.tests.TypeZeroControl/1.0")
