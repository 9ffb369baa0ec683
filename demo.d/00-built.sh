#!/bin/sh
# Lists the deliverables this build produced.
set -eu
echo "Deliverables built in $BUILD_DIR:"
find "$BUILD_DIR" -maxdepth 6 -type f \( -name '*.so' -o -name '*-service' \) \
  -not -path '*/CMakeFiles/*' -not -path '*/_deps/*' | sed "s|^$BUILD_DIR/|  |" | sort
