#!/bin/sh
# Builds vadazored and runs every test, on a fresh Debian 12 machine too:
# installs the packages, starts CUPS with a cups-pdf queue as the default
# printer (the printing tests print through it), builds, runs ctest.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# What the tests need besides the build, in one apt-get run:
# - lld, which links the test executables in a fraction of ld's time;
# - CUPS with cups-pdf, poppler and sqlite3 for the printing tests;
# - Xvfb, xdotool and openbox for the end-to-end test;
# - LibreOffice and xlrd, which read the list exports back;
# - PostgreSQL, for the data and logic tests' second engine;
# - lintian, desktop-file-utils and appstream, which check the Debian package.
scripts/install-deps.sh lld \
  lintian desktop-file-utils appstream \
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils sqlite3 \
  xvfb xdotool openbox x11-utils \
  libreoffice-calc-nogui python3-xlrd \
  postgresql libqt6sql6-psql libpq-dev

# CUPS: start the scheduler when it is not running, and make a cups-pdf queue
# the default printer. cups-pdf writes its files into $HOME/PDF.
# lpstat -r exits 0 either way: read what it says.
cups_running() { LC_ALL=C lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
if ! cups_running; then
  $SUDO cupsd
  for _ in $(seq 1 50); do cups_running && break; sleep 0.2; done
fi
if ! lpstat -p PDF >/dev/null 2>&1; then
  $SUDO lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd 2>/dev/null
fi
$SUDO lpadmin -d PDF

# Line tables are debug information enough for a failing test's stack, and
# build in much less time than full debug information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
cmake --build build
(cd build && QT_QPA_PLATFORM=offscreen ../scripts/with-postgres.sh ctest --output-on-failure -j2)

# The Debian package, built, checked, installed and used by an ordinary user,
# then removed (about a minute).
$SUDO scripts/package-test.sh build

# Once more with AddressSanitizer and UndefinedBehaviorSanitizer, the tests
# only (no benchmarks), unoptimised with line tables, which builds in about
# half the time. Any report fails the run; the only leaks let through are
# those inside system libraries, listed in scripts/lsan.supp. The crash suite
# (a child killed sixty times while it saves) runs in the first build only:
# what it tests is the database file after a kill, and the code it drives is
# the same the other tests run here. The end-to-end test runs once here,
# calm; its run under load is the first build's. LibreOffice's reading of the
# exported files (what it checks is the files) is the first build's too.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADAZORED_BENCHMARKS=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer"
cmake --build build-asan
(cd build-asan && QT_QPA_PLATFORM=offscreen \
  VADAZORED_TEST_NO_OFFICE=1 \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ../scripts/with-postgres.sh ctest --output-on-failure -j2 -E '^(domain/tst_crashsuite|e2e/counter_loaded)$')
