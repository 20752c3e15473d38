#pragma once

class IdCounter;

// The counter every plot cursor and report generator draws its cursor ids from. It is the one
// process-wide counter that also numbers the PD events, so no cursor id ever meets another.
IdCounter& plotCursorIdCounter();
