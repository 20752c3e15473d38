#!/bin/sh
# Stands in for the report engine: writes a complaint to standard error and exits 3.
echo "fake engine: layout is broken" >&2
exit 3
