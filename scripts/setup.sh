#!/bin/sh
# Installs the Debian/Ubuntu packages that are missing, then configures and
# builds Vireta in ./build. Run by run.sh and test.sh. git gives the build its
# date, the time of the last commit, as any other clone of the commit takes it.
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-missing.sh g++ cmake ninja-build qt6-base-dev qt6-base-private-dev git

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
