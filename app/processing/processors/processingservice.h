#pragma once

// Picks the processor for a channel or parameter that a job delivers; holds no data.
class ProcessingService
{
public:
    ProcessingService() = default;
};
