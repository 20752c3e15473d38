#!/bin/sh
# Stands in for a report engine that hangs. It leaves its process id in "pid" in the folder named
# by FAKE_ENGINE_RECORD; the shell then becomes the sleep, so killing the engine leaves no
# process behind.
if [ -n "$FAKE_ENGINE_RECORD" ]; then
    echo $$ > "$FAKE_ENGINE_RECORD/pid"
fi
exec sleep 40
