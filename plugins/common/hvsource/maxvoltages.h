#pragma once

// The smallest of maximum and the maximum voltages (volts) that the open devices other than HV
// sources have entered in the application property "MaxVoltages" (keys "<serial>-<semantic>";
// those ending in "-0" are HV sources, which do not limit one another).
double otherDevicesVoltageLimit(double maximum);
