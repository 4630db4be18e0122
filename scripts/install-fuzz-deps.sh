#!/usr/bin/env bash
# Installs what `make fuzz` needs: the project's packages, and clang with its
# sanitizer and libFuzzer runtimes. (python3-icalendar, which wrote the
# committed .ics seeds with fuzz/make-ics-seeds.py, is among the project's
# packages.) Not part of `make test`.
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" clang libclang-rt-14-dev
