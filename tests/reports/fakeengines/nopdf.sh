#!/bin/sh
# Stands in for the report engine: exits 0 without writing a PDF.
exit 0
