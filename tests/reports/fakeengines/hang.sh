#!/bin/sh
# Stands in for a report engine that hangs. It leaves its working folder in "folder.txt" and then
# its process id in "pid" in the folder named by FAKE_ENGINE_RECORD; the shell then becomes the
# sleep, so killing the engine leaves no process behind.
if [ -n "$FAKE_ENGINE_RECORD" ]; then
    pwd > "$FAKE_ENGINE_RECORD/folder.txt"
    echo $$ > "$FAKE_ENGINE_RECORD/pid.tmp"
    mv "$FAKE_ENGINE_RECORD/pid.tmp" "$FAKE_ENGINE_RECORD/pid"
fi
exec sleep 40
