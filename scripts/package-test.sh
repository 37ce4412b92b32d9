#!/bin/bash
# The Debian package as a shop gets it: builds it, checks it (lintian, the
# desktop entry, the AppStream metadata), installs it with apt-get, and then,
# as an ordinary user under Xvfb, starts the installed program from its
# desktop entry's Exec line, logs in, issues one card and closes it with the
# exit backup; the database and the backup must be in that user's
# ~/.local/share/vadazored. Removing (and purging) the package must leave
# them there.
#
# Usage (as root): scripts/package-test.sh <build folder>
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath "${1:-$ROOT/build}")
DEADLINE_S=${PACKAGE_TEST_DEADLINE_S:-30}
USER_NAME=vadazored-kasse
APP_ID=org.vadazored.vadazored

[ "$(id -u)" -eq 0 ] || { echo "package-test.sh installs a package and adds a user: run it as root" >&2; exit 1; }

echo "== the package"
rm -f "$BUILD"/vadazored_*.deb
cmake --build "$BUILD" --target package >"$BUILD/package.log" 2>&1 || { cat "$BUILD/package.log"; exit 1; }
DEB=$(ls "$BUILD"/vadazored_*_amd64.deb)
echo "$DEB"
dpkg-deb --info "$DEB" | sed -n '/Package:/,$p'
dpkg-deb --contents "$DEB" | awk '{ print $6, $7, $8 }'

echo "== lintian"
lintian --fail-on error --info "$DEB"

echo "== install"
export DEBIAN_FRONTEND=noninteractive
# A package of the same version left by an earlier run would not be replaced.
if dpkg -s vadazored >/dev/null 2>&1; then apt-get purge -y -qq vadazored >/dev/null; fi
apt-get install -y -qq "$DEB" >/dev/null
desktop-file-validate /usr/share/applications/$APP_ID.desktop
appstreamcli validate --no-net /usr/share/metainfo/$APP_ID.metainfo.xml
[ "$(command -v vadazored)" = /usr/bin/vadazored ]
[ -f /usr/lib/vadazored/manual/index.html ] || { echo "the manual is not installed"; exit 1; }
# Every picture the manual shows is installed with it.
for picture in $(grep -o 'src="[^"]*"' /usr/lib/vadazored/manual/index.html | sed 's/^src="//; s/"$//'); do
  [ -s "/usr/lib/vadazored/manual/$picture" ] || { echo "the manual's picture $picture is not installed"; exit 1; }
done
for size in 48x48 128x128 256x256; do [ -f /usr/share/icons/hicolor/$size/apps/vadazored.png ]; done
[ -f /usr/share/icons/hicolor/scalable/apps/vadazored.svg ]

echo "== a counter, as an ordinary user"
mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
id "$USER_NAME" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$USER_NAME"
HOME_DIR=$(getent passwd "$USER_NAME" | cut -d: -f6)
DATA="$HOME_DIR/.local/share/vadazored"
rm -rf "$DATA"
EXEC=$(sed -n 's/^Exec=//p' /usr/share/applications/$APP_ID.desktop | head -1)
SESSION=$(mktemp -d /tmp/vadazored-package.XXXXXX)
chmod 755 "$SESSION"
cat >"$SESSION/counter.sh" <<'SCRIPT'
#!/bin/bash
# Runs as the user: an X server, a window manager, the program from EXEC.
set -euo pipefail
EXEC=$1
WORK=$2
DEADLINE_S=$3
DATA="$HOME/.local/share/vadazored"
PIDS=()
cleanup() {
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  import -window root "$WORK/screen.png" 2>/dev/null || true
  cat "$WORK/app.log" 2>/dev/null || true
  exit 1
}
wait_until() {
  local what=$1
  shift
  local end=$((SECONDS + DEADLINE_S))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "waited ${DEADLINE_S}s for $what"
    sleep 0.05
  done
}
for n in ${E2E_DISPLAYS:-70 71 72 73 74 75 76 77 78 79}; do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUMBER=$n; break; fi
done
[ -n "${DISPLAY_NUMBER:-}" ] || fail "no free display"
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp -noreset -displayfd 3 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
PIDS+=($XVFB)
export DISPLAY=":$DISPLAY_NUMBER"
wait_until "the X server" sh -c "kill -0 $XVFB && test -s '$WORK/display'"
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_until "the window manager" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# From the menu entry, as the desktop starts it (its own temporary folder
# keeps the single-instance lock apart from any other run on this machine).
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb TMPDIR="$WORK/tmp" sh -c "exec $EXEC" >"$WORK/app.log" 2>&1 &
PROGRAM=$!
PIDS+=($PROGRAM)

window() { xdotool search --all --onlyvisible --pid "$PROGRAM" --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window "$1")" ]; }
no_window() { [ -z "$(window "$1")" ]; }
enter_on() {
  wait_until "a window \"$1\"" has_window "$1"
  xdotool windowactivate --sync "$(window "$1")" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers "${2:-Return}"
  wait_until "the window \"$1\" to close" no_window "$1"
}
press() { xdotool key --delay 100 "$@"; }

# The first start: a new database in the user's folder, announced.
wait_until "the new database's message" has_window '^提示$'
enter_on '^提示$'
wait_until "the login" has_window '^系统登陆$'
xdotool windowactivate --sync "$(window '^系统登陆$')" >/dev/null 2>&1 || true
press Tab Return # 0001, empty password
wait_until "the main window" has_window 'vadazoredV8.0$'
# No shop name yet: the reminder, then the settings dialog, closed.
enter_on '^提示$'
enter_on '^小票打印及店铺名称设置$' Escape
MAIN=$(window 'vadazoredV8.0$')
xdotool windowactivate --sync "$MAIN" >/dev/null 2>&1 || true
X=$(xwininfo -id "$MAIN" | awk '/Absolute upper-left X/ { print $4 }')
Y=$(xwininfo -id "$MAIN" | awk '/Absolute upper-left Y/ { print $4 }')

# One card: 新增储值卡 on the tool bar, a swipe, 50 yuan, saved.
xdotool mousemove --sync $((X + 165)) $((Y + 45)) click 1
sleep 0.5
xdotool key --delay 4 C I 0 0 0 1 Return
press Return Return Return # 姓名, 性别, 使用单位 to 首次充值
xdotool type --delay 100 50
press Return Return Return Return Return # 实收金额 (50), 密码, 重复密码, 备注, to 保存
press Return
enter_on '^提示$' # 新增储值卡成功
[ "$(sqlite3 "$DATA/database/database.mdb" "SELECT \"金额\" FROM \"卡信息\" WHERE \"卡号\" = 'CI0001'")" = 500000 ] \
  || fail "card CI0001 is not in $DATA/database/database.mdb"

# Closed with the exit backup; no second, manual one.
xdotool mousemove --sync $((X + 700)) $((Y + 45)) click 1
enter_on '^系统提示$' # 确实要退出本系统吗？
enter_on '^提示$' Escape
wait_until "the program to end" sh -c "! kill -0 $PROGRAM"
echo "PASS: started from the menu entry, logged in, issued a card, closed with the backup"
SCRIPT
chmod 755 "$SESSION/counter.sh"
mkdir -p "$SESSION/tmp"
chown "$USER_NAME" "$SESSION" "$SESSION/tmp"
runuser -u "$USER_NAME" -- env -i HOME="$HOME_DIR" USER="$USER_NAME" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
  "$SESSION/counter.sh" "$EXEC" "$SESSION" "$DEADLINE_S" \
  || { echo "the session's files are in $SESSION"; exit 1; }

check_data() {
  local today
  today=$(date +%F)
  [ -f "$DATA/database/database.mdb" ] || { echo "FAIL: no database in $DATA"; exit 1; }
  [ -f "$DATA/backup/$today.bak" ] || { echo "FAIL: no exit backup $DATA/backup/$today.bak"; exit 1; }
  [ -f "$DATA/image/001.jpg" ] || { echo "FAIL: no default picture in $DATA/image"; exit 1; }
  [ "$(stat -c %U "$DATA/database/database.mdb")" = "$USER_NAME" ] || { echo "FAIL: the database is not the user's"; exit 1; }
}
check_data
[ ! -e /usr/lib/vadazored/database ] || { echo "FAIL: a database beside the installed program"; exit 1; }
runuser -u "$USER_NAME" -- env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin vadazored --check >"$SESSION/check.txt" \
  || { cat "$SESSION/check.txt"; echo "FAIL: vadazored --check on the user's database"; exit 1; }
grep -q "储值卡：1 张" "$SESSION/check.txt" || { cat "$SESSION/check.txt"; echo "FAIL: --check did not read the user's database"; exit 1; }
echo "the user's data: $(ls "$DATA" | tr '\n' ' ')"

echo "== remove and purge"
apt-get purge -y -qq vadazored >/dev/null
[ ! -e /usr/bin/vadazored ] && [ ! -e /usr/lib/vadazored ] || { echo "FAIL: the package left files behind"; exit 1; }
check_data
echo "the data stays after the package is purged"

userdel --remove "$USER_NAME" 2>/dev/null || true
rm -rf "$SESSION"
echo "PASS: the package"
