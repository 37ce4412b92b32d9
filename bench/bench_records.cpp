// Figures for the records windows on a large journal: the journal window's
// opening (first rows, footer sums, memory), a sort by each column, a
// find, the export of 1,000,000 and of all 5,000,000 rows to CSV beside
// `sqlite3 -csv` of the same query, the collections report of a year of
// 200,000 collections opening its preview, and the report's chart of the
// year and of all 300,000 collections of four years.
//
//   bench_records [--regenerate] [--only open|sort|find|export|report|chart] [folder]
//
// The folder stands in for the executable's folder (default
// /tmp/vadazored-records-bench); its database/database.mdb is generated once
// and reused. Times are wall clock and, beside them, the processor time of the
// whole process (all threads), which a busy machine disturbs less.

#include "benchsupport.h"

#include "base/apppaths.h"
#include "base/clock.h"
#include "db/database.h"
#include "lists/collectionsreport.h"
#include "lists/dm1frm.h"
#include "lists/journallists.h"
#include "lists/listexporting.h"
#include "lists/memorylistmodel.h"
#include "lists/sqllistmodel.h"
#include "receipts/fontfaces.h"
#include "widgets/dialogs.h"
#include "widgets/listgrid.h"
#include "windows/records/baobiaofrm.h"
#include "windows/records/collectionschartview.h"
#include "windows/records/liushuijilufrm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <ctime>

using benchsupport::fail;
using benchsupport::check;
using benchsupport::statusKb;

namespace {

constexpr int kJournalRows = 5'000'000;
constexpr int kRowsPerDay = 5'000;         // 1,000 days from 2020-01-01
constexpr int kCollectionsInYear = 200'000; // in 2024
constexpr int kCollectionsElsewhere = 100'000;
const QDate kFirstDay(2020, 1, 1);
// 200 days of the journal: 1,000,000 rows.
const QDate kMillionFrom = kFirstDay.addDays(400);
const QDate kMillionTo = kFirstDay.addDays(599);
const QString kLastRemark = QStringLiteral("最后一笔");

double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall and processor time of one piece of work.
struct Timing {
    QElapsedTimer wall;
    double cpu = 0;
    int who;
    explicit Timing(int w = RUSAGE_SELF) : who(w)
    {
        cpu = cpuSeconds(who);
        wall.start();
    }
    double seconds() const { return double(wall.nsecsElapsed()) / 1e9; }
    double cpuUsed() const { return cpuSeconds(who) - cpu; }
};

void row(const char *what, const Timing &t, const char *target)
{
    std::printf("  %-58s %8.2f s wall  %7.2f s cpu   %s\n", what, t.seconds(), t.cpuUsed(), target);
    std::fflush(stdout);
}

void generate(const QString &path)
{
    std::printf("generating %d journal rows and %d collections in %s ...\n", kJournalRows,
                kCollectionsInYear + kCollectionsElsewhere, qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    QFile::remove(path);
    if (!Database::open(path).ok())
        fail("cannot create", path);
    Database::close();
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open(path.toUtf8().constData(), &db);
    check(db, opened, "open");
    check(db, sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt *journal = nullptr;
    check(db, sqlite3_prepare_v2(db,
                             R"(INSERT INTO "流水" ("实收金额","姓名","性别","备注","卡号","使用单位","操作类别","金额","日期","时间","经手人") VALUES (?,?,?,?,?,?,?,?,?,?,?))",
                             -1, &journal, nullptr), "prepare journal");
    static const char *const families[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
    static const char *const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                        "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "霞", "平"};
    static const char *const categories[] = {"新卡充值", "旧卡充值", "刷卡消费", "刷卡消费", "刷卡消费", "旧卡清空"};
    QRandomGenerator random(42);
    QByteArray date;
    for (int i = 0; i < kJournalRows; ++i) {
        if (i % kRowsPerDay == 0)
            date = kFirstDay.addDays(i / kRowsPerDay).toString(Qt::ISODate).toUtf8();
        const QByteArray card = QByteArray::number(10'000'000 + random.bounded(1'000'000));
        const QByteArray name = QByteArray(families[random.bounded(10)]) + given[random.bounded(20)];
        const QByteArray unit = "单位" + QByteArray::number(random.bounded(50));
        const char *category = categories[random.bounded(6)];
        const qint64 amount = qint64(random.bounded(1, 20000)) * 100;
        const bool credit = qstrcmp(category, "新卡充值") == 0 || qstrcmp(category, "旧卡充值") == 0;
        const int seconds = random.bounded(8 * 3600, 22 * 3600);
        const QByteArray time = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss")).toUtf8();
        const QByteArray remark = i == kJournalRows - 1 ? kLastRemark.toUtf8()
                                  : random.bounded(10) == 0 ? QByteArray("八折") : QByteArray();
        sqlite3_bind_int64(journal, 1, credit ? amount * 8 / 10 : -amount);
        sqlite3_bind_text(journal, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 3, random.bounded(2) ? "男" : "女", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 4, remark.constData(), int(remark.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 5, card.constData(), int(card.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 6, unit.constData(), int(unit.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 7, category, -1, SQLITE_STATIC);
        sqlite3_bind_int64(journal, 8, credit ? amount : -amount);
        sqlite3_bind_text(journal, 9, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 10, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(journal, 11, QByteArray("000" + QByteArray::number(random.bounded(1, 10))).constData(), 4,
                          SQLITE_TRANSIENT);
        check(db, sqlite3_step(journal), "insert journal");
        sqlite3_reset(journal);
    }
    sqlite3_finalize(journal);
    sqlite3_stmt *collection = nullptr;
    check(db, sqlite3_prepare_v2(db,
                             R"(INSERT INTO "收款记录" ("备注","金额","日期","时间","类别","经手人") VALUES (?,?,?,?,?,?))",
                             -1, &collection, nullptr), "prepare collections");
    for (int i = 0; i < kCollectionsInYear + kCollectionsElsewhere; ++i) {
        const bool inYear = i < kCollectionsInYear;
        const QDate day = inYear ? QDate(2024, 1, 1).addDays(random.bounded(366))
                                 : QDate(2021, 1, 1).addDays(random.bounded(3 * 365));
        const QByteArray d = day.toString(Qt::ISODate).toUtf8();
        const QByteArray time = QTime(0, 0).addSecs(random.bounded(8 * 3600, 22 * 3600)).toString(QStringLiteral("HH:mm:ss")).toUtf8();
        const QByteArray remark = "备注" + QByteArray::number(i % 1000);
        sqlite3_bind_text(collection, 1, remark.constData(), int(remark.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(collection, 2, qint64(random.bounded(1, 10000)) * 100);
        sqlite3_bind_text(collection, 3, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(collection, 4, time.constData(), int(time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(collection, 5, random.bounded(2) ? "新卡充值" : "旧卡充值", -1, SQLITE_STATIC);
        sqlite3_bind_text(collection, 6, QByteArray("000" + QByteArray::number(random.bounded(1, 10))).constData(), 4,
                          SQLITE_TRANSIENT);
        check(db, sqlite3_step(collection), "insert collection");
        sqlite3_reset(collection);
    }
    sqlite3_finalize(collection);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    std::printf("generated in %.1f s\n", t.elapsed() / 1000.0);
}

// Drains the rows as a writer would, without writing: the reading side of an
// export.
Result<listexport::Outcome> drain(const QString &, listexport::Format, const QList<listexport::Column> &,
                                  listexport::RowSource &rows, const listexport::Options &)
{
    qint64 cells = 0;
    for (;;) {
        auto next = rows.next();
        if (!next)
            return next.error();
        if (!next.value())
            return listexport::Outcome::Written;
        cells += next.value()->size();
    }
}

// Dialogs that keep the document a preview is asked for, and show nothing.
class KeepingDialogs final : public ui::Dialogs {
public:
    PrintDocument kept;
    ui::Answer message(QWidget *, const ui::Message &m) override
    {
        std::printf("  message: %s\n", qPrintable(m.text));
        return ui::Answer::Ok;
    }
    QString openFile(QWidget *, const ui::FileRequest &) override { return {}; }
    QString saveFile(QWidget *, const ui::FileRequest &) override { return {}; }
    Status preview(QWidget *, const PrintDocument &document) override
    {
        kept = document;
        return {};
    }
    Status print(const PrintDocument &) override { return {}; }
    void openDocument(const QString &) override {}
    std::unique_ptr<ui::Progress> progress(QWidget *, const ui::ProgressRequest &) override { return {}; }
};

// `sqlite3 -csv` of a statement into a file: the wall and processor seconds.
std::pair<double, double> sqliteCsv(const QString &database, const QString &statement, const QString &out)
{
    Timing t(RUSAGE_CHILDREN);
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), database, statement});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        fail("sqlite3 -csv failed", QString::fromUtf8(p.readAllStandardError()));
    return {t.seconds(), t.cpuUsed()};
}

// Lines of a file (CR LF or LF ended; the last may have no end).
qint64 linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    bool open = false;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        lines += chunk.count('\n');
        open = !chunk.endsWith('\n');
    }
    return lines + (open ? 1 : 0);
}

// The export's statement with its values in, for the sqlite3 shell.
QString literalStatement(const SqlListModel &list)
{
    const SqlListModel::Statement s = list.rowsInOrder();
    QString text = s.text;
    for (const auto &[name, value] : s.bindings) {
        const QString literal = value.typeId() == QMetaType::QString
            ? u'\'' + value.toString().replace(u'\'', QStringLiteral("''")) + u'\''
            : value.toString();
        text.replace(QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("\\b")), literal);
    }
    return text;
}

void exportBeside(SqlListModel &list, const QString &database, const QString &folder, const char *label)
{
    const QString reference = folder + QStringLiteral("/export-sqlite3.csv");
    const QString out = folder + QStringLiteral("/export.csv");
    {
        Timing t;
        const auto read = listexporting::exportList(list, out, listexport::Format::Csv, {}, drain);
        if (!read)
            fail("export read", read.errorText());
        row(qPrintable(QStringLiteral("vadazored: the cells read and shown (HTM, RTF, XLS), %1").arg(label)), t, "");
    }
    // Twice each, in the order reference, program, program, reference, so
    // that both meet the disk and its cache alike.
    double sqliteWall = 0, sqliteCpu = 0, programWall = 0, programCpu = 0;
    for (int turn = 0; turn < 4; ++turn) {
        if (turn == 0 || turn == 3) {
            const auto [wall, cpu] = sqliteCsv(database, literalStatement(list), reference);
            sqliteWall += wall / 2;
            sqliteCpu += cpu / 2;
            continue;
        }
        Timing t;
        const auto written = listexporting::exportList(list, out, listexport::Format::Csv);
        if (!written)
            fail("export", written.errorText());
        programWall += t.seconds() / 2;
        programCpu += t.cpuUsed() / 2;
    }
    std::printf("  %-58s %8.2f s wall  %7.2f s cpu   (reference)\n",
                qPrintable(QStringLiteral("sqlite3 -csv, %1").arg(label)), sqliteWall, sqliteCpu);
    std::printf("  %-58s %8.2f s wall  %7.2f s cpu   %.2f x sqlite3 (target <= 1.5)\n",
                qPrintable(QStringLiteral("vadazored: CSV file, %1").arg(label)), programWall, programCpu,
                programWall / sqliteWall);
    // The same rows: the program's file has the title and footer rows too.
    const qint64 referenceRows = linesOf(reference);
    const qint64 programRows = linesOf(out) - 2;
    std::printf("  %-58s %lld and %lld%s\n", "rows written by sqlite3 and by vadazored", referenceRows, programRows,
                referenceRows == programRows && programRows == list.rowCount() ? "" : "   THEY DIFFER");
    if (referenceRows != programRows)
        fail("the exports differ in rows");
    QFile::remove(out);
    QFile::remove(reference);
}

// The report's chart: its sums alone (GROUP BY in the database), drawn, and
// the period command that shows the report's lists and the chart together.
void chartFigures(TDM1 &dm, const QString &folder)
{
    std::printf("collections chart (%d collections in 2024, %d in 2021 to 2023)\n", kCollectionsInYear,
                kCollectionsElsewhere);
    Clock::setFixedForTesting(QDateTime(QDate(2024, 7, 1), QTime(12, 0)));
    const struct {
        const char *what;
        collections::Period period;
    } periods[] = {
        {"本月 (per day)", collections::thisMonth(QDate(2024, 7, 1))},
        {"本年 (per month)", collections::thisYear(QDate(2024, 7, 1))},
        {"2021 to 2024 (per month)", collections::range(QDate(2021, 1, 1), QDate(2024, 12, 31))},
    };
    for (const auto &p : periods) {
        Timing t;
        const auto chart = collections::readChart(p.period);
        if (!chart || !chart.value())
            fail("chart", chart.errorText());
        const double read = t.seconds();
        CollectionsChartView view;
        view.resize(900, 500);
        view.show();
        view.setChart(*chart.value(), QString::fromUtf8(p.what));
        view.grab();
        row(qPrintable(QStringLiteral("chart %1: summed and drawn").arg(QString::fromUtf8(p.what))), t, "(target < 1 s)");
        std::printf("  %-58s %.3f s, %lld bars x %lld operators, total %s\n", "  of which the sums (GROUP BY)", read,
                    qlonglong(chart.value()->bars.size()), qlonglong(chart.value()->operators.size()),
                    qPrintable(chart.value()->total().toString()));
    }
    Tbaobiao report(dm);
    report.show();
    report.FormShow();
    report.showChart();
    {
        Timing t;
        report.yearClick();
        report.grab();
        row("本年收款统计 with the chart shown (lists and chart)", t, "");
    }
    {
        Timing t;
        if (!CollectionsChartView::writePdf(folder + QStringLiteral("/chart.pdf"), report.chartView()->chart(),
                                            report.chartView()->title()))
            fail("chart pdf");
        row("the year's chart saved as PDF", t, "");
    }
    report.close();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fontfaces::install();
    bool regenerate = false;
    QString folder = QStringLiteral("/tmp/vadazored-records-bench");
    QString only;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QStringLiteral("--regenerate"))
            regenerate = true;
        else if (a == QStringLiteral("--only") && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else
            folder = a;
    }
    auto runs = [&](const char *section) { return only.isEmpty() || only == QLatin1String(section); };
    AppPaths::setExeDirForTesting(folder);
    const QString database = AppPaths::databaseFile();
    if (regenerate || !QFile::exists(database)) {
        QDir().mkpath(QFileInfo(database).absolutePath());
        generate(database);
    }
    // Read the file once so that every figure starts from a warm cache.
    {
        QFile f(database);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 24).isEmpty()) {
            }
    }
    if (!Database::open(database).ok())
        fail("cannot open", database);
    std::printf("%d journal rows, %d collections in 2024; %s\n", kJournalRows, kCollectionsInYear, qPrintable(database));

    TDM1 dm;
    std::printf("journal window\n");
    auto journal = std::make_unique<Tliushuijilu>(dm);
    journal->resize(981, 627);
    journal->show();
    QApplication::processEvents();
    const long before = statusKb("VmHWM");
    {
        Timing t;
        journal->FormShow();
        // The first rows drawn, the footer shown.
        journal->grab();
        row("open: first rows and footer sums", t, "(target < 1 s)");
    }
    SqlListModel &list = *dm.ADOQuery8;
    std::printf("  %-58s %s | %s | rows %d\n", "footer", qPrintable(list.footerText(5)), qPrintable(list.footerText(6)),
                list.rowCount());
    std::printf("  %-58s %ld MB (before opening %ld MB)   (target < 300 MB)\n", "peak memory", statusKb("VmHWM") / 1024,
                before / 1024);
    {
        Timing t;
        list.rowCount();
        auto *view = journal->findChild<ListGrid *>(QStringLiteral("DBGridEh1"))->view();
        view->scrollToBottom();
        journal->grab();
        row("jump to the last row", t, "");
    }

    // Every column: the texts (卡号 of a million distinct numbers, names,
    // units, categories, remarks mostly empty), amounts, days, times.
    for (int column = 0; column < list.columnCount(); ++column) {
        if (!runs("sort"))
            break;
        Timing t;
        if (!list.setSortKeys({{column, Qt::DescendingOrder}}).ok())
            fail("sort");
        journal->grab();
        row(qPrintable(QStringLiteral("sort by %1 (descending)").arg(list.title(column))), t, "(target < 3 s)");
    }
    std::printf("  %-58s %ld MB\n", "peak memory", statusKb("VmHWM") / 1024);

    using M = ListModel;
    const M::FindRequest lastRemark{kLastRemark, 9, M::Match::WholeField, M::Direction::Down, false};
    const M::FindRequest anyColumn{kLastRemark, -1, M::Match::Anywhere, M::Direction::Down, false};
    for (bool sorted : {false, true}) {
        if (!runs("find"))
            break;
        if (!list.setSortKeys(sorted ? QList<M::SortKey>{{1, Qt::AscendingOrder}} : QList<M::SortKey>{}).ok())
            fail("sort");
        for (const auto &[request, what] : {std::pair{lastRemark, "备注"}, std::pair{anyColumn, "every column"}}) {
            Timing t;
            const auto found = list.find(request, 0);
            if (!found || !found.value())
                fail("find", found.errorText());
            row(qPrintable(QStringLiteral("find the last row's remark, %1, %2 list")
                               .arg(QString::fromUtf8(what), sorted ? QStringLiteral("sorted") : QStringLiteral("unsorted"))),
                t, "(target < 3 s)");
        }
    }

    if (runs("export")) {
    std::printf("export to CSV: the program's own path (the rows' bytes to GB18030 on the reading thread) beside "
                "sqlite3 -csv of the same statement (UTF-8, amounts as stored)\n");
    if (!list.setSortKeys({}).ok()
        || !list.open(journallists::journal({false, kMillionFrom, kMillionTo, true, {}, {}})).ok())
        fail("open 1,000,000");
    std::printf("  %-58s %d\n", "rows listed", list.rowCount());
    exportBeside(list, database, folder, "1,000,000 rows");
    if (!list.open(journallists::journal({})).ok())
        fail("open");
    exportBeside(list, database, folder, "5,000,000 rows");
    }
    journal.reset();
    if (runs("chart"))
        chartFigures(dm, folder);
    if (!runs("report")) {
        Database::close();
        return 0;
    }

    std::printf("collections report\n");
    Clock::setFixedForTesting(QDateTime(QDate(2024, 7, 1), QTime(12, 0)));
    Tbaobiao report(dm);
    report.show();
    report.FormShow();
    {
        Timing t;
        report.yearClick();
        row("本年收款统计 (the three results of the year)", t, "");
    }
    std::printf("  %-58s %d collections, %s\n", "listed", dm.ADOQuery11->rowCount(),
                qPrintable(dm.ADOQuery11->footerText(4)));
    {
        KeepingDialogs keeping;
        ui::Dialogs::install(&keeping);
        {
            Timing t;
            report.BitBtn3Click();
            row("打印: the report laid out in pages", t, "");
        }
        Timing t;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder + QStringLiteral("/report.pdf"));
        printer.setPageSize(keeping.kept.pageSize);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        {
            QPainter painter(&printer);
            keeping.kept.paintAll(painter, printer);
        }
        row(qPrintable(QStringLiteral("the report's %1 pages printed to a PDF file").arg(keeping.kept.pageCount)), t, "");
        ui::Dialogs::install(nullptr);
    }
    {
        Timing t;
        double shown = -1, shownCpu = -1;
        int pages = 0;
        // The preview is modal: once it is up with its pages, note the time
        // and close it.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll] {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (preview && preview->isVisible()) {
                shown = t.seconds();
                shownCpu = t.cpuUsed();
                if (auto *widget = preview->findChild<QPrintPreviewWidget *>())
                    pages = widget->pageCount();
                preview->reject();
                return;
            }
            QTimer::singleShot(5, *poll);
        };
        QTimer::singleShot(0, *poll);
        report.BitBtn3Click();
        std::printf("  %-58s %8.2f s wall  %7.2f s cpu   (target < 3 s)\n", "打印: the preview up with all its pages",
                    shown, shownCpu);
        std::printf("  %-58s %d\n", "pages", pages);
    }
    std::printf("  %-58s %ld MB\n", "peak memory", statusKb("VmHWM") / 1024);
    Database::close();
    return 0;
}
