#!/bin/bash
# Takes the manual's screenshots again from the real program: runs it under
# Xvfb with openbox on a sample shop (cards, operators, a journal), works
# through the windows the manual shows as a cashier and a manager do
# (xdotool), and writes each window as a PNG (ImageMagick's import) into
# manual/images/. Run it when the windows change, look at the pictures, and
# commit them; the build makes the manual from them.
#
# Usage: scripts/manual-screenshots.sh [vadazored executable] [output folder]
# (default build/vadazored and manual/images). Needs Xvfb, openbox, xdotool,
# x11-utils, imagemagick, sqlite3, the Chinese fonts, and a default printer
# for the receipt preview (scripts/run-tests.sh sets up the cups-pdf queue;
# without a printer that one picture is left as it is).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "${1:-$ROOT/build/vadazored}")
OUT=$(realpath -m "${2:-$ROOT/manual/images}")
DEADLINE_S=${SHOTS_DEADLINE_S:-30}

for tool in Xvfb openbox xdotool xdpyinfo xprop xwininfo import sqlite3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "no program at $BIN (build it first)" >&2; exit 1; }
mkdir -p "$OUT"

WORK=$(mktemp -d /tmp/vadazored-shots.XXXXXX)
PIDS=()
cleanup() {
  local status=$?
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$status" -ne 0 ]; then
    echo "failed; the program's folder, its output and the last screen are in $WORK" >&2
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  import -window root "$WORK/screen.png" 2>/dev/null || true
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

# --- X server and window manager ----------------------------------------------------
for n in ${SHOTS_DISPLAYS:-80 81 82 83 84 85 86 87 88 89}; do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUMBER=$n; break; fi
done
[ -n "${DISPLAY_NUMBER:-}" ] || fail "no free display"
Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp -noreset -displayfd 3 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
PIDS+=($XVFB)
export DISPLAY=":$DISPLAY_NUMBER"
wait_until "the X server" sh -c "kill -0 $XVFB && test -s '$WORK/display'"
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_until "the window manager" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# --- a sample shop ------------------------------------------------------------------------
APP="$WORK/app"
mkdir -p "$APP/image" "$APP/backup" "$WORK/tmp"
cp "$BIN" "$APP/vadazored"
cp "$ROOT/assets/image/001.jpg" "$APP/image/001.jpg"
cat >"$APP/myini.ini" <<'EOF'
[程序参数]
店铺名称=好味道餐厅
广告语=会员卡充值100元送10元，欢迎办理！
打印小票=1
预览=是
宽度=58
份数=1
小票尾=谢谢惠顾，欢迎再次光临！
EOF
DB="$APP/database/database.mdb"

# The sample rows: cards with their journals and collections, balances equal
# to their journal sums (the books agree), and a cashier with the counter's
# permissions. Amounts are in 1/10000 yuan.
sample_rows() {
  sqlite3 "$DB" <<'SQL'
BEGIN;
CREATE TEMP TABLE s(n INTEGER, card TEXT, name TEXT, sex TEXT, org TEXT, first INTEGER, got INTEGER,
                    rech INTEGER, paid INTEGER, who TEXT, days INTEGER);
INSERT INTO s VALUES
 (1,'8001','张伟','男','华光公司',1000000,1000000,0,350000,'0001',12),
 (2,'8002','王芳','女','市第一中学',2000000,1800000,1000000,425000,'0002',11),
 (3,'8003','李娜','女','华光公司',500000,500000,0,128000,'0002',10),
 (4,'8004','刘洋','男','',1000000,900000,500000,0,'0001',9),
 (5,'8005','陈静','女','市人民医院',3000000,2700000,0,1865000,'0002',8),
 (6,'8006','杨磊','男','华光公司',1000000,1000000,1000000,999000,'0002',6),
 (7,'8007','赵敏','女','',500000,450000,0,56000,'0001',5),
 (8,'8008','黄丽','女','市第一中学',2000000,2000000,0,0,'0002',4),
 (9,'8009','周杰','男','市人民医院',1000000,800000,2000000,1210000,'0002',3),
 (10,'8010','吴霞','女','',1000000,1000000,0,88000,'0001',2),
 (11,'8011','徐强','男','华光公司',500000,500000,500000,372000,'0002',1),
 (12,'8012','孙悦','女','市第一中学',1000000,900000,0,0,'0002',0);
INSERT INTO "流水" ("实收金额","姓名","性别","备注","卡号","使用单位","操作类别","金额","日期","时间","经手人")
 SELECT got, name, sex, '', card, org, '新卡充值', first, date('now','localtime','-'||days||' day'),
        printf('%02d:%02d:%02d', 9 + n % 8, (n * 7) % 60, (n * 13) % 60), who FROM s;
INSERT INTO "流水" ("实收金额","姓名","性别","备注","卡号","使用单位","操作类别","金额","日期","时间","经手人")
 SELECT rech, name, sex, '', card, org, '旧卡充值', rech, date('now','localtime','-'||(days/2)||' day'),
        printf('%02d:%02d:%02d', 10 + n % 7, (n * 11) % 60, (n * 17) % 60), who FROM s WHERE rech > 0;
INSERT INTO "流水" ("实收金额","姓名","性别","备注","卡号","使用单位","操作类别","金额","日期","时间","经手人")
 SELECT -paid, name, sex, '', card, org, '刷卡消费', -paid, date('now','localtime','-'||(days/3)||' day'),
        printf('%02d:%02d:%02d', 11 + n % 9, (n * 19) % 60, (n * 23) % 60), '0002' FROM s WHERE paid > 0;
INSERT INTO "收款记录" ("备注","金额","日期","时间","类别","经手人")
 SELECT card, got, date('now','localtime','-'||days||' day'), printf('%02d:%02d:%02d', 9 + n % 8, (n * 7) % 60, (n * 13) % 60),
        '新卡充值', who FROM s;
INSERT INTO "收款记录" ("备注","金额","日期","时间","类别","经手人")
 SELECT card, rech, date('now','localtime','-'||(days/2)||' day'), printf('%02d:%02d:%02d', 10 + n % 7, (n * 11) % 60, (n * 17) % 60),
        '旧卡充值', who FROM s WHERE rech > 0;
INSERT INTO "卡信息" ("卡号","金额","使用单位","姓名","性别","密码","备注")
 SELECT card, first + rech - paid, org, name, sex, '', '' FROM s;
INSERT INTO "操作员" ("操作员","姓名","密码","1","2","3","4","5","6","7","8","9","10","11","12","13")
 VALUES ('0002','李收银','',0,0,0,0,1,1,1,1,1,1,0,0,0), ('0003','王经理','',1,1,1,1,1,1,1,1,1,1,1,1,1);
COMMIT;
SQL
}

# Dates and times as a Chinese desktop shows them, where the locale exists
# (as root: localedef -i zh_CN -f UTF-8 zh_CN.UTF-8).
SHOP_LOCALE=C.UTF-8
if locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  SHOP_LOCALE=zh_CN.UTF-8
else
  echo "no zh_CN.UTF-8 locale: dates in the pictures are shown in English"
fi
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb LC_ALL=$SHOP_LOCALE TMPDIR="$WORK/tmp" "$APP/vadazored" >"$WORK/app.log" 2>&1 &
PROGRAM=$!
PIDS+=($PROGRAM)

window() { xdotool search --all --onlyvisible --pid "$PROGRAM" --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window "$1")" ]; }
no_window() { [ -z "$(window "$1")" ]; }
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; }
# shot NAME TITLE-REGEX: the window with that title, as NAME.png, once its
# picture has settled (two grabs alike).
shot() {
  wait_until "a window \"$2\"" has_window "$2"
  local id
  id=$(window "$2")
  local previous=""
  for _ in $(seq 1 40); do
    sleep 0.25
    import -window "$id" "$WORK/shot.png" 2>/dev/null || continue
    local now
    now=$(md5sum <"$WORK/shot.png")
    [ "$now" = "$previous" ] && break
    previous=$now
  done
  cp "$WORK/shot.png" "$OUT/$1.png"
  echo "$OUT/$1.png"
}
enter_on() {
  wait_until "a window \"$1\"" has_window "$1"
  activate "$(window "$1")"
  xdotool key --clearmodifiers Return
  wait_until "the window \"$1\" to close" no_window "$1"
}
reader() { xdotool key --delay 4 $(sed 's/./& /g' <<<"$1") Return; }
typed() { xdotool type --delay 60 "$1"; }
press() { xdotool key --delay 120 "$@"; }

# --- the login, on the sample shop ---------------------------------------------------------
end=$((SECONDS + DEADLINE_S))
until has_window '^系统登陆$'; do
  kill -0 "$PROGRAM" 2>/dev/null || fail "the program ended: $(cat "$WORK/app.log")"
  [ $SECONDS -lt $end ] || fail "no login dialog"
  other=$(xdotool search --all --onlyvisible --pid "$PROGRAM" --name '.' 2>/dev/null | head -1 || true)
  if [ -n "$other" ]; then activate "$other"; xdotool key Return; fi
  sleep 0.1
done
sample_rows
shot login '^系统登陆$'
activate "$(window '^系统登陆$')"
press Tab Return # 0001, empty password
wait_until "the main window" has_window 'vadazoredV8.0$'
MAIN=$(window 'vadazoredV8.0$')
activate "$MAIN"
sleep 1.5 # the shop name reminder would come after one second: it must not
X=$(xwininfo -id "$MAIN" | awk '/Absolute upper-left X/ { print $4 }')
Y=$(xwininfo -id "$MAIN" | awk '/Absolute upper-left Y/ { print $4 }')
TOOL_Y=$((Y + 45))
MENU_Y=$((Y + 10))
tool() {
  local x
  case $1 in
    刷卡消费) x=50 ;; 新增储值卡) x=165 ;; 旧卡充值) x=272 ;; 流水记录) x=372 ;;
    临时离开) x=${LOCK_X:-600} ;; 退出系统) x=${EXIT_X:-700} ;;
  esac
  xdotool mousemove --sync $((X + x)) $TOOL_Y click 1
}
# menu N K: the K-th item (separators not counted) of the N-th menu. The
# first menu opens with no item active; one reached with Right opens with its
# first item active.
menu() {
  activate "$MAIN"
  xdotool mousemove --sync $((X + 30)) $MENU_Y click 1
  sleep 0.3
  local i downs=$2
  for ((i = 1; i < $1; i++)); do xdotool key Right; done
  [ "$1" -gt 1 ] && downs=$(($2 - 1))
  for ((i = 0; i < downs; i++)); do xdotool key Down; done
  xdotool key Return
}
# A window closed with its own keys, so that the next picture shows the
# next window alone.
close_with() {
  activate "$MAIN"
  press "$@"
  sleep 0.5
}
shot main 'vadazoredV8.0$'

# --- a cashier's day ---------------------------------------------------------------------------
tool 新增储值卡
sleep 1
reader 8101
typed "林晓"
press Return Return Return # to 性别, 使用单位, 首次充值
typed "200"
press Return
press ctrl+a
typed "180"
press Return
typed "1234"
press Return
typed "1234"
shot newcard 'vadazoredV8.0$'
press Return Return Tab # to 备注, to 保存, to 批量发卡: this card is not saved
press space
shot batch '^批量发卡$'
activate "$(window '^批量发卡$')"
press Escape
wait_until "the batch dialog to close" no_window '^批量发卡$'
close_with Tab Tab space # 退出, two buttons after 批量发卡

tool 旧卡充值
sleep 1
reader 8003
typed "100"
press Return
shot recharge 'vadazoredV8.0$'
close_with Return Tab space # to 确定充值, to 退出, pressed

tool 刷卡消费
sleep 1
reader 8001
typed "35"
shot payment 'vadazoredV8.0$'
press F2
shot password '^请输入储值卡密码$'
enter_on '^请输入储值卡密码$'
enter_on '^提示$' # 刷卡消费完成！
# The receipt's preview (captioned with the receipt's title), when there is
# a default printer.
preview=""
end=$((SECONDS + 10))
until [ $SECONDS -ge $end ]; do
  preview=$(window '凭证$')
  [ -n "$preview" ] && break
  has_window '^(错误|vadazored)$' && break
  sleep 0.2
done
if [ -n "$preview" ]; then
  shot receipt '凭证$'
  activate "$preview"
  press Escape
  wait_until "the preview to close" no_window '凭证$'
else
  echo "no receipt preview (no default printer?): $OUT/receipt.png left as it is"
  enter_on '^(错误|vadazored)$'
fi

close_with Escape # the payment window: 退出(ESC)

tool 临时离开
wait_until "the screen lock" has_window '^暂时离开$'
activate "$(window '^暂时离开$')"
press space # 离开 (it has the focus): locked until the login's password is typed again
wait_until "the locked screen" has_window '^唤醒系统$'
shot lock '^唤醒系统$'
activate "$(window '^唤醒系统$')"
press Tab space # 唤醒, the empty password of 0001 typed
enter_on '^提示$' # 系统已被成功唤醒！

# --- a manager's work ------------------------------------------------------------------------
menu 1 1 # 操作人员及权限设置
shot operators 'vadazoredV8.0$'
tool 流水记录
sleep 1.5
shot journal 'vadazoredV8.0$'
menu 3 3 # 操作员收款报表
sleep 1.5
# 统计方式 (its window opens at the top left, the button at 240, 197) → 本月收款统计
xdotool mousemove --sync $((X + 240)) $((Y + 197)) click 1
sleep 0.3
press Down Down Return
sleep 1
shot collections 'vadazoredV8.0$'
menu 1 7 # 账目核对
sleep 1.5
shot check 'vadazoredV8.0$'
menu 1 3 # 小票打印及店铺名称设置
shot settings '^小票打印及店铺名称设置$'
activate "$(window '^小票打印及店铺名称设置$')"
press Escape
wait_until "the settings dialog to close" no_window '^小票打印及店铺名称设置$'

# --- the end of the day ----------------------------------------------------------------------
tool 退出系统
enter_on '^系统提示$' # 确实要退出本系统吗？
shot exitbackup '^提示$'
activate "$(window '^提示$')"
press Escape
wait_until "the program to end" sh -c "! kill -0 $PROGRAM"
echo "screenshots in $OUT"
