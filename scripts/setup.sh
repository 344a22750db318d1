#!/bin/sh
# Installs the Debian/Ubuntu packages that are missing, then configures and
# builds Vireta in ./build. Run by run.sh and test.sh.
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-missing.sh g++ cmake ninja-build qt6-base-dev

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
