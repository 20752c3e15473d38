// The device store under contention: one thread requests new values (the GUI thread) while
// another confirms device values (the protocol thread), on the same ids.
#include "common/parameterhandler.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<ParameterHandler> sharedHandler;

void setUpHandler(int ids)
{
    sharedHandler = std::make_unique<ParameterHandler>(nullptr, QStringLiteral("[bench]:"));
    for (int id = 0; id < ids; ++id)
        sharedHandler->add(id, 0);
}

void requestAndConfirm(benchmark::State& state)
{
    const int ids = int(state.range(0));
    ParameterHandler& handler = *sharedHandler;
    const bool requester = state.thread_index() == 0;
    int round = 0;
    for (auto _ : state) {
        const int id = round % ids;
        ++round;
        if (requester)
            handler.setValue(id, round);
        else
            handler.update(id, -round, 0);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(requestAndConfirm)
    ->Arg(1)
    ->Arg(64)
    ->Threads(2)
    ->UseRealTime()
    ->Setup([](const benchmark::State& state) { setUpHandler(int(state.range(0))); })
    ->Teardown([](const benchmark::State&) { sharedHandler.reset(); });

BENCHMARK_MAIN();
