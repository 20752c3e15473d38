#pragma once

// How the tests steer the typezero plugin, an importer whose task reader hands measurements over
// channel by channel (request type 0). Reach it by casting the plugin's root object.

#include <QList>
#include <QtPlugin>

class TypeZeroControl
{
public:
    // One announced chunk: the channel it belongs to and the float samples it carries.
    struct Chunk
    {
        int channelId = 0;
        int samples = 0;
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
    // Further measurementDataRequestFinished reports after the first one.
    virtual void setSurplusCompletions(int count) = 0;
    // The answers come later from a thread of the plugin's own instead of at once.
    virtual void setAnswersFromAnotherThread(bool later) = 0;
    // Answers of the plugin's own threads not given in full yet: when this is zero, every signal
    // of every reader of the plugin has been sent.
    virtual int answersInFlight() const = 0;
    // Back to one task with one measurement, one chunk of 100 samples on channel 1, answers at
    // once, no failures.
    virtual void resetControl() = 0;

protected:
    ~TypeZeroControl() = default;
};

Q_DECLARE_INTERFACE(TypeZeroControl, "corvane.tests.TypeZeroControl/1.0")
