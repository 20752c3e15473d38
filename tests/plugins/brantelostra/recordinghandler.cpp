#include "recordinghandler.h"
