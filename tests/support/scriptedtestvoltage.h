#pragma once

// A test-voltage model with scripted answers, for the PD device wrappers' tests: fixed results
// (a result id in `failing` reads as failed), a linearly falling envelope, and a record of the
// settings it was given.

#include "processing/pdanalysis/pdtestvoltage.h"

#include <QHash>
#include <QList>

struct ModelScript
{
    double frequency = 50.0;
    double amplitude = 20000.0;
    double attenuation = 2.0;
    double delay = 0.0;
    // The envelope falls linearly from this value to 0 over the chunk.
    float envelopeStart = 30000.0f;
    QList<int> failing;
    // The kinds the wrapper asked its factory for.
    QList<int> kinds;
    // The settings the model was given, by id.
    QHash<int, double> settings;
};

class ScriptedModel : public InterfacePdTestvoltage
{
public:
    explicit ScriptedModel(ModelScript* script)
        : m_script(script)
    {}
    PdLocStatus setMode(int) override { return PdLocStatus::Ok; }
    PdLocStatus mode(int* out) const override
    {
        *out = 0;
        return PdLocStatus::Ok;
    }
    PdLocStatus setSetting(int index, double value) override
    {
        m_script->settings.insert(index, value);
        return PdLocStatus::Ok;
    }
    PdLocStatus setting(int, double* out) const override
    {
        *out = 0.0;
        return PdLocStatus::Ok;
    }
    PdLocStatus result(int index, double* out) const override
    {
        const QHash<int, double> values{{1, m_script->frequency},
                                        {2, m_script->amplitude},
                                        {5, m_script->attenuation},
                                        {6, m_script->delay}};
        *out = values.value(index);
        return m_script->failing.contains(index) ? PdLocStatus::Failed : PdLocStatus::Ok;
    }
    PdLocStatus analyse(const float*, float*, int) override { return PdLocStatus::Ok; }
    PdLocStatus amplitudeTrace(const float*, float* out, int count) override
    {
        for (int i = 0; i < count; ++i)
            out[i] = m_script->envelopeStart * (1.0f - float(i) / float(count));
        return PdLocStatus::Ok;
    }
    PdLocStatus phaseTrace(const float*, float*, int) override { return PdLocStatus::Ok; }

private:
    ModelScript* m_script;
};
