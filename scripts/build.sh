#!/usr/bin/env bash
# Configures and builds one Linux build tree: scripts/build.sh <dir> [cmake options...]
# HV_BUILD_TARGET, when set, builds only that target.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" ${HV_BUILD_TARGET:+--target "$HV_BUILD_TARGET"}
