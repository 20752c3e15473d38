#pragma once

// Runs a piece of benchmark code as a job on the program's background worker, where channels
// and reports live during a print, and serves the GUI thread's events until it has run. The
// tests' job does the work; a benchmark waits for it without a time limit.

#include "../../tests/support/workerjobs.h"

#include <climits>
#include <functional>

inline void onWorker(const std::function<void()>& body)
{
    GuiTest::runOnWorker(body, INT_MAX);
}
