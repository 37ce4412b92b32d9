#!/bin/bash
# The counter under real conditions: the real program under an X server
# (Xvfb) with a window manager (openbox), a card reader and a cashier typing
# (xdotool: a reader types the whole number and Enter a few milliseconds a
# key, a cashier a key every 150 ms), receipts printed to the CUPS queue that
# is the default printer (cups-pdf writes them into $HOME/PDF). It logs in,
# takes a payment and reads its printed receipt, takes a second card after a
# first (swiped into the amount box), recharges, chooses each window again
# and swipes into it, and reads the database after every save.
#
# Usage: counter.sh <vadazored executable> <assets folder>
# Exit 77 (skipped) when a tool it needs is missing. Displays tried: the
# numbers in E2E_DISPLAYS (default 90 to 99), the first one free.
#
# A counter PC is often busy: E2E_LOAD=N runs N busy loops beside the program
# for the whole test, E2E_LOAD_PER_CORE=N that many per core (CI runs it once
# calm, once with two loops per core).
# E2E_ROUNDS=N takes the next customer's card swiped into the amount box N
# times over (default 1).
#
# The reader and the cashier are outside the machine: their keys come when
# they come, however busy the machine is. So xdotool, which stands for them,
# and the X server, which stamps each key with the moment it takes it in (as
# a real X server's input thread does), run at real-time priority when that
# is allowed (root). The program runs as any program does, in the load.
set -euo pipefail

BIN=$1
ASSETS=$2
DEADLINE_S=${E2E_DEADLINE_S:-30}
LOAD=${E2E_LOAD:-0}
if [ -n "${E2E_LOAD_PER_CORE:-}" ]; then
  LOAD=$((E2E_LOAD_PER_CORE * $(nproc)))
fi
ROUNDS=${E2E_ROUNDS:-1}

for tool in Xvfb openbox xdotool xdpyinfo xprop xwininfo sqlite3 pdftotext pdfinfo lpstat; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/run-tests.sh installs it)"
    exit 77
  fi
done
if ! LC_ALL=C lpstat -d 2>/dev/null | grep -q "system default destination"; then
  echo "SKIP: no default printer (scripts/run-tests.sh makes the cups-pdf queue PDF the default)"
  exit 77
fi

WORK=$(mktemp -d /tmp/vadazored-e2e.XXXXXX)
PIDS=()
cleanup() {
  local status=$?
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[i]}" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ]; then
    echo "failed; the program's folder, its output and the last screen are in $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT

# The people and the X server, outside the load (see above).
OUTSIDE=""
if command -v chrt >/dev/null 2>&1 && chrt -f 10 true 2>/dev/null; then
  OUTSIDE="chrt -f 10"
else
  echo "NOTE: no real-time priority here: the reader's keys are as late as the load makes them"
fi
for ((i = 0; i < LOAD; i++)); do
  sh -c 'while :; do :; done' &
  PIDS+=($!)
done

fail() {
  echo "FAIL: $*"
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
    import -window root "$WORK/screen.png" 2>/dev/null || true
  fi
  exit 1
}

# wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds, at most
# DEADLINE_S seconds.
wait_until() {
  local what=$1
  shift
  local end=$((SECONDS + DEADLINE_S))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "waited ${DEADLINE_S}s for $what"
    sleep 0.05
  done
}

# --- X server and window manager ---------------------------------------------
for n in ${E2E_DISPLAYS:-90 91 92 93 94 95 96 97 98 99}; do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    DISPLAY_NUMBER=$n
    break
  fi
done
[ -n "${DISPLAY_NUMBER:-}" ] || fail "no free display among ${E2E_DISPLAYS:-90 to 99}"
# Xvfb writes the display number into the file once it takes connections;
# -noreset: no reset (and refused connections) when a client such as xdpyinfo
# leaves as the last one.
$OUTSIDE Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp -noreset -displayfd 3 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
PIDS+=($XVFB)
export DISPLAY=":$DISPLAY_NUMBER"
wait_until "the X server on $DISPLAY" sh -c "kill -0 $XVFB && test -s '$WORK/display'"
xdpyinfo >/dev/null || fail "the X server on $DISPLAY does not answer: $(cat "$WORK/xvfb.log")"
# The window manager is part of the X stack: it takes every click first (to
# focus and raise the window under it) and lets it go on to the program only
# then, while keys go straight to the program. Starved by the load, it could
# hold a click on a tool until after the swipe that follows it.
$OUTSIDE openbox >"$WORK/openbox.log" 2>&1 &
OPENBOX=$!
PIDS+=($OPENBOX)
wait_until "the window manager" sh -c "kill -0 $OPENBOX && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# --- the program in a folder of its own ----------------------------------------
APP="$WORK/app"
mkdir -p "$APP" "$WORK/tmp"
cp "$BIN" "$APP/vadazored"
cp -r "$ASSETS/image" "$APP/image"
MARK="7$$-$RANDOM-7" # the receipts of this run, where their text reads back
cat >"$APP/myini.ini" <<EOF
[程序参数]
店铺名称=端到端小店
打印小票=1
预览=否
宽度=76
份数=1
小票尾=$MARK
EOF
DB="$APP/database/database.mdb"
PDFS="$HOME/PDF"

env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb TMPDIR="$WORK/tmp" "$APP/vadazored" >"$WORK/app.log" 2>&1 &
PROGRAM=$!
PIDS+=($PROGRAM)

window() { # window NAME-REGEX: the visible window of the program with that title
  xdotool search --all --onlyvisible --pid "$PROGRAM" --name "$1" 2>/dev/null | head -1
}
has_window() { [ -n "$(window "$1")" ]; }
# Waits for a window of the program, makes sure it has the keyboard, and
# presses Enter on it (a message box's OK, the password prompt's 确定).
enter_on() {
  wait_until "a window \"$1\"" has_window "$1"
  local id
  id=$(window "$1")
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers Return
  wait_until "the window \"$1\" to close" sh -c "! xdotool search --all --onlyvisible --pid $PROGRAM --name '$1' | grep -q ."
}
# A reader: the number's keys and Enter, a few milliseconds apart, in one go.
reader() { $OUTSIDE xdotool key --delay 4 $(sed 's/./& /g' <<<"$1") Return; }
cashier() { $OUTSIDE xdotool type --delay 150 "$1"; }
press() { $OUTSIDE xdotool key --delay 150 "$@"; }
balance() { sqlite3 "$DB" "SELECT \"金额\" FROM \"卡信息\" WHERE \"卡号\" = '$1'"; }
balance_is() { [ "$(balance "$1")" = "$2" ]; }
journal_rows() { sqlite3 "$DB" "SELECT COUNT(*) FROM \"流水\""; }

# --- login ----------------------------------------------------------------------
# Whatever the program says before its login (a new database, say) is answered.
end=$((SECONDS + DEADLINE_S))
until has_window '^系统登陆$'; do
  kill -0 "$PROGRAM" 2>/dev/null || fail "the program ended before its login: $(cat "$WORK/app.log")"
  [ $SECONDS -lt $end ] || fail "no login dialog within ${DEADLINE_S}s"
  other=$(xdotool search --all --onlyvisible --pid "$PROGRAM" --name '.' 2>/dev/null | head -1 || true)
  if [ -n "$other" ]; then
    xdotool windowactivate --sync "$other" >/dev/null 2>&1 || true
    xdotool key Return
  fi
  sleep 0.1
done
xdotool windowactivate --sync "$(window '^系统登陆$')" >/dev/null 2>&1 || true
press Tab Return # operator 0001 is chosen; its password is empty
wait_until "the main window" has_window 'vadazoredV8.0$'
MAIN=$(window 'vadazoredV8.0$')
xdotool windowactivate --sync "$MAIN" >/dev/null 2>&1 || true

# Cards, as another counter issued them.
sqlite3 "$DB" "INSERT INTO \"卡信息\" (\"卡号\", \"金额\", \"姓名\", \"性别\", \"密码\", \"备注\", \"使用单位\") VALUES
  ('1001', 1000000, '甲', '男', '', '', ''), ('1002', 500000, '乙', '女', '', '', ''),
  ('1003', 200000, '丙', '男', '', '', ''), ('1004', 0, '丁', '女', '', '', '')"

# The tool bar, below the menu bar: 刷卡消费 (100 px), 新增储值卡 (114 px), 旧卡充值.
# The main window's inside starts at (X, Y) on the screen; the tool bar (38 px
# high) lies under the menu bar (20 to 30 px).
X=$(xwininfo -id "$MAIN" | awk '/Absolute upper-left X/ { print $4 }')
Y=$(xwininfo -id "$MAIN" | awk '/Absolute upper-left Y/ { print $4 }')
TOOL_Y=$((Y + 45))
tool() {
  case $1 in
    刷卡消费) $OUTSIDE xdotool mousemove --sync $((X + 50)) $TOOL_Y click 1 ;;
    旧卡充值) $OUTSIDE xdotool mousemove --sync $((X + 272)) $TOOL_Y click 1 ;;
  esac
}

# The receipt a save printed: a PDF cups-pdf wrote since the save began,
# named after the receipt's title, 76 mm wide (宽度=76), that pdftotext reads.
# Its figures are checked where its text can be read back: cups-pdf passes
# each job through ghostscript as PostScript, which on a stock Debian queue
# turns the text into drawn glyphs with no readable characters (the
# window tests read every printed text through the dialog seam).
# (A later receipt of the same title replaces the file: it is read at once.)
TEXT_READABLE=unknown
# cups-pdf names the file after the title, its UTF-8 bytes in octal:
# 刷卡 is 345_210_267_345_215_241.
title_prefix() { printf '%s' "$1" | head -c 6 | od -An -to1 -v | tr -s ' \n' '__' | sed 's/^_//; s/_$//'; }
find_receipt() { # find_receipt TITLE: the receipt into $WORK/receipt.pdf and .txt
  local file
  for file in "$PDFS/$(title_prefix "$1")"*.pdf; do
    [ -e "$file" ] && [ "$file" -nt "$WORK/since" ] || continue
    local width
    width=$(pdfinfo "$file" 2>/dev/null | awk '/^Page size:/ { print $3 }')
    # 76 mm is 215.4 points.
    awk -v w="$width" 'BEGIN { exit !(w > 214 && w < 217) }' || continue
    # Complete once pdftotext reads it; a receipt has lines of text.
    pdftotext -layout "$file" "$WORK/receipt.txt" 2>/dev/null || continue
    [ "$(grep -c '[^[:space:]]' "$WORK/receipt.txt")" -ge 6 ] || continue
    cp "$file" "$WORK/receipt.pdf"
    rm -f "$file"
    return 0
  done
  return 1
}
check_receipt() { # check_receipt TITLE FIGURE...: the receipt printed, with these figures
  local title=$1
  shift
  wait_until "the receipt \"$title\" in $PDFS" find_receipt "$title"
  if grep -q -- "$MARK" "$WORK/receipt.txt"; then
    TEXT_READABLE=yes
    local figure
    for figure in "$@"; do
      grep -Eq "(^|[^0-9.])$figure([^0-9.]|\$)" "$WORK/receipt.txt" \
        || fail "the receipt \"$title\" does not show $figure: $(cat "$WORK/receipt.txt")"
    done
  else
    TEXT_READABLE=no
  fi
}

# --- a payment with its receipt -------------------------------------------------------
touch "$WORK/since"
tool 刷卡消费
reader 1001
cashier 30
press F2
enter_on '^请输入储值卡密码$'
enter_on '^提示$' # 刷卡消费完成！
wait_until "card 1001 at 70" balance_is 1001 700000
check_receipt 刷卡消费凭证 1001 100 30 70

# --- a second card after a first: the next card swiped into the amount box -----------
for ((round = 1; round <= ROUNDS; round++)); do
  before=$((200000 - (round - 1) * 10000)) # card 1003 loses 1 yuan a round
  after=$((before - 10000))
  touch "$WORK/since"
  reader 1002
  cashier 10          # typed for 1002, not saved
  # The cashier takes the next card and swipes it: half a second at the very
  # least. (A swipe begun within a tenth of a second of a typed key cannot be
  # told from typing and is refused as unclear; a delay anywhere only makes
  # the pause longer.)
  sleep 0.5
  reader 1003         # the next customer's card, while the focus is in the amount box
  cashier 1
  press F2
  enter_on '^请输入储值卡密码$'
  enter_on '^提示$'
  wait_until "card 1003 at $((after / 10000)) (round $round)" balance_is 1003 $after
  [ "$(balance 1002)" = 500000 ] || fail "card 1002 changed in round $round: $(balance 1002)"
  check_receipt 刷卡消费凭证 1003 $((before / 10000)) 1 $((after / 10000))
done

# --- a recharge ------------------------------------------------------------------------------
touch "$WORK/since"
tool 旧卡充值
reader 1004
cashier 50
press Return Return Return # to 实收金额 (50), to 确定充值, and press it
enter_on '^提示$' # 充值成功！
wait_until "card 1004 at 50" balance_is 1004 500000
check_receipt 旧卡充值凭证 1004 0 50
[ "$(sqlite3 "$DB" "SELECT \"金额\" || '|' || \"类别\" FROM \"收款记录\"")" = "500000|旧卡充值" ] \
  || fail "collections: $(sqlite3 "$DB" "SELECT * FROM \"收款记录\"")"

# --- each window chosen again takes the swipe ---------------------------------------------
tool 刷卡消费 # the recharge window was in front
reader 1001
cashier 20
press F2
enter_on '^请输入储值卡密码$'
enter_on '^提示$'
wait_until "card 1001 at 50" balance_is 1001 500000

tool 旧卡充值
reader 1002
cashier 10
press Return Return Return
enter_on '^提示$'
wait_until "card 1002 at 60" balance_is 1002 600000

[ "$(journal_rows)" = $((4 + ROUNDS)) ] || fail "the journal holds $(journal_rows) rows, not $((4 + ROUNDS))"
kill -0 "$PROGRAM" 2>/dev/null || fail "the program ended: $(cat "$WORK/app.log")"
if [ "$TEXT_READABLE" = no ]; then
  echo "NOTE: the printed receipts' characters cannot be read back from this queue's PDFs" \
       "(ghostscript draws them as glyphs); their titles, paper width and text layout were checked."
fi
echo "PASS: payments, a second card after a first ($ROUNDS times), recharges, windows chosen again; receipts printed (busy loops: $LOAD)"
