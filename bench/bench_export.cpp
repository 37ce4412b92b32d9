// Figures for the list export on a large journal: CSV export of 1,000,000
// journal rows read from an SQLite query, beside `sqlite3 -csv` of the same
// query in the same run, and the other formats' figures.
//
//   bench_export [--rows N] [--regenerate] [--csv-only] [folder]
//
// The folder (default: a folder in the system's temporary directory) holds
// journal.db, generated once with N journal rows (default 1,000,000) and
// reused by later runs, and the exported files.

#include "benchsupport.h"

#include "base/money.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/rowcursor.h"
#include "lists/export/delimitedrows.h"
#include "lists/export/listexport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>

using benchsupport::fail;
using benchsupport::check;
using benchsupport::statusKb;

namespace {

// The journal's columns in the grid's order, money as whole 1/10000 yuan.
const char *const kSelect = R"(SELECT "卡号", "姓名", "性别", "使用单位", "操作类别", "金额", "实收金额", "日期", "时间", "备注", "经手人" FROM "流水" ORDER BY "id")";
constexpr int kMoneyColumns[] = {5, 6};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

qint64 journalRows(const QString &path)
{
    sqlite3 *db = nullptr;
    qint64 n = -1;
    if (QFile::exists(path)
        && sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, R"(SELECT COUNT(*) FROM "流水")", -1, &s, nullptr) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

// Journal rows like a shop's: recharges and payments, now and then a row
// without a holder name or with a remark.
void generate(const QString &path, qint64 rows)
{
    QFile::remove(path);
    if (Status created = Database::open(path); !created)
        fail("cannot create the database:", created.errorText());
    Database::close();

    sqlite3 *db = nullptr;
    const int opened = sqlite3_open(path.toUtf8().constData(), &db);
    check(db, opened, "open");
    check(db, sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt *insert = nullptr;
    check(db, sqlite3_prepare_v2(db, R"(INSERT INTO "流水" ("卡号", "姓名", "性别", "使用单位", "操作类别", "金额", "实收金额", "日期", "时间", "备注", "经手人")
                                        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                                 -1, &insert, nullptr),
          "prepare insert");
    static const char *const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
    static const char *const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
    static const char *const categories[] = {"刷卡消费", "刷卡消费", "刷卡消费", "旧卡充值", "新卡充值"};
    std::mt19937 random(20240601);
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; i < rows; ++i) {
        const std::string card = QStringLiteral("62%1").arg(random() % 200000, 8, 10, QLatin1Char('0')).toStdString();
        const std::string name = std::string(surnames[random() % 10]) + given[random() % 12] + given[random() % 12];
        const std::string organisation = "单位" + std::to_string(random() % 50);
        const char *category = categories[random() % 5];
        const bool payment = category[0] == categories[0][0] && std::string(category) == categories[0];
        const qint64 amount = qint64(random() % 5'000'000) * (payment ? -1 : 1);
        const qint64 received = payment ? amount : amount * 4 / 5;
        const std::string date = QDate(2020, 1, 1).addDays(qint64(i * 1500 / rows)).toString(Qt::ISODate).toStdString();
        const std::string time = QTime(0, 0).addSecs(int(random() % 86400)).toString(QStringLiteral("HH:mm:ss")).toStdString();
        sqlite3_bind_text(insert, 1, card.c_str(), -1, SQLITE_TRANSIENT);
        if (i % 20 == 0)
            sqlite3_bind_null(insert, 2);
        else
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, random() % 2 ? "男" : "女", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, organisation.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, category, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 6, amount);
        sqlite3_bind_int64(insert, 7, received);
        sqlite3_bind_text(insert, 8, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 9, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 10, i % 9 == 0 ? "老客户" : "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 11, i % 3 ? "0001" : "0002", -1, SQLITE_STATIC);
        check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    std::printf("generated %lld journal rows in %.0f ms\n", static_cast<long long>(rows), ms(t.nsecsElapsed()));
}

// The rows of a query, read forward as the export writes them.
class QuerySource : public listexport::RowSource {
public:
    QuerySource(const QSqlDatabase &db, const QString &statement) : m_query(db)
    {
        m_query.setForwardOnly(true);
        if (!m_query.exec(statement))
            fail("query:", m_query.lastError().text());
    }
    Result<std::optional<QList<listexport::Cell>>> next() override
    {
        if (!m_query.next()) {
            if (m_query.lastError().isValid())
                return Error{m_query.lastError().text()};
            return std::optional<QList<listexport::Cell>>();
        }
        QList<listexport::Cell> cells(11);
        for (int c = 0; c < 11; ++c) {
            const QVariant value = m_query.value(c);
            listexport::Cell &cell = cells[c];
            if (value.isNull()) {
                cell.null = true;
            } else if (c == kMoneyColumns[0] || c == kMoneyColumns[1]) {
                const Money amount = Money::fromUnits(value.toLongLong());
                cell.number = amount;
                cell.text = amount.toString();
            } else {
                cell.text = value.toString();
            }
        }
        return std::optional<QList<listexport::Cell>>(std::move(cells));
    }

private:
    QSqlQuery m_query;
};

// The same rows read through SQLite's own interface on the connection's
// handle: UTF-8 straight into the cells, without QVariant.
class SqliteSource : public listexport::RowSource {
public:
    SqliteSource(const QSqlDatabase &db, const QString &statement)
    {
        const QVariant handle = db.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
            fail("the connection is not SQLite");
        m_db = *static_cast<sqlite3 *const *>(handle.constData());
        check(m_db, sqlite3_prepare_v2(m_db, statement.toUtf8().constData(), -1, &m_statement, nullptr), "prepare");
    }
    ~SqliteSource() override { sqlite3_finalize(m_statement); }
    Result<std::optional<QList<listexport::Cell>>> next() override
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_DONE)
            return std::optional<QList<listexport::Cell>>();
        if (rc != SQLITE_ROW)
            return Error{QString::fromUtf8(sqlite3_errmsg(m_db))};
        QList<listexport::Cell> cells(11);
        for (int c = 0; c < 11; ++c) {
            listexport::Cell &cell = cells[c];
            if (sqlite3_column_type(m_statement, c) == SQLITE_NULL) {
                cell.null = true;
            } else if (c == kMoneyColumns[0] || c == kMoneyColumns[1]) {
                const Money amount = Money::fromUnits(sqlite3_column_int64(m_statement, c));
                cell.number = amount;
                cell.text = amount.toString();
            } else {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, c));
                cell.text = QString::fromUtf8(text, sqlite3_column_bytes(m_statement, c));
            }
        }
        return std::optional<QList<listexport::Cell>>(std::move(cells));
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

QList<listexport::Column> journalColumns()
{
    using listexport::FooterKind;
    QList<listexport::Column> columns;
    for (const char *title : {"卡号", "姓名", "性别", "使用单位", "操作类别", "金额", "实收金额", "日期", "时间", "备注", "经手人"})
        columns.append({QString::fromUtf8(title), FooterKind::Empty, {}, false});
    columns[4].footer = FooterKind::Text;
    columns[4].footerText = QStringLiteral("合计金额");
    columns[4].footerRightAligned = true;
    columns[5].footer = FooterKind::Sum;
    columns[6].footer = FooterKind::Sum;
    return columns;
}

template <typename Source = QuerySource>
double exportTime(const QSqlDatabase &db, const QString &statement, const QString &path, listexport::Format format)
{
    Source rows(db, statement);
    QElapsedTimer t;
    t.start();
    const Result<listexport::Outcome> written = listexport::write(path, format, journalColumns(), rows);
    const double elapsed = ms(t.nsecsElapsed());
    if (!written)
        fail("export:", written.errorText());
    return elapsed;
}

template <typename Source = QuerySource>
double readTime(const QSqlDatabase &db, const QString &statement)
{
    Source rows(db, statement);
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (;;) {
        Result<std::optional<QList<listexport::Cell>>> next = rows.next();
        if (!next || !next->has_value())
            break;
        ++n;
    }
    return ms(t.nsecsElapsed());
}

// The program's own path for TXT and CSV: the rows' bytes through SQLite's
// cursor straight into the file. The day and time columns as text here, as
// the cell sources above read them, so that both write the same bytes.
double bytesExportTime(const QSqlDatabase &db, const QString &statement, const QString &path,
                       listexport::Format format)
{
    using Kind = ListModel::Kind;
    QList<Kind> kinds(11, Kind::Text);
    for (int c : kMoneyColumns)
        kinds[c] = Kind::Money;
    auto rows = dialect::nativeCursor(db, statement, {});
    if (!rows || !rows.value())
        fail("native cursor:", rows.errorText());
    QElapsedTimer t;
    t.start();
    const auto written = listexport::writeDelimitedRows(path, format, journalColumns(), kinds, *rows.value(), 0, {});
    const double elapsed = ms(t.nsecsElapsed());
    if (!written)
        fail("export:", written.errorText());
    return elapsed;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double sqliteCsvTime(const QString &database, const QString &statement, const QString &out)
{
    QProcess sqlite;
    sqlite.setStandardOutputFile(out);
    QElapsedTimer t;
    t.start();
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), database, statement});
    if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0)
        fail("sqlite3 -csv failed:", QString::fromUtf8(sqlite.readAllStandardError()));
    return ms(t.nsecsElapsed());
}

void line(const char *what, double milliseconds, const QString &file = {})
{
    const qint64 size = file.isEmpty() ? -1 : QFileInfo(file).size();
    if (size >= 0)
        std::printf("  %-50s %10.0f ms   %8.1f MB\n", what, milliseconds, double(size) / 1e6);
    else
        std::printf("  %-50s %10.0f ms\n", what, milliseconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    qint64 rows = 1'000'000;
    bool regenerate = false;
    bool csvOnly = false;
    QString folder = QDir::tempPath() + QStringLiteral("/vadazored-bench-export");
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--rows") && i + 1 < args.size())
            rows = args[++i].toLongLong();
        else if (args[i] == QStringLiteral("--regenerate"))
            regenerate = true;
        else if (args[i] == QStringLiteral("--csv-only"))
            csvOnly = true;
        else
            folder = args[i];
    }
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("journal.db"));
    if (regenerate || journalRows(path) != rows)
        generate(path, rows);
    else
        std::printf("reusing %s (%lld journal rows)\n", qPrintable(path), static_cast<long long>(rows));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_export"));
    db.setDatabaseName(path);
    if (!db.open())
        fail("open:", db.lastError().text());

    const QString all = QString::fromUtf8(kSelect);
    const QString tenth = all + QStringLiteral(" LIMIT %1").arg(rows / 10);
    const QString out = QDir(folder).filePath(QStringLiteral("export"));

    std::printf("\n== %lld journal rows, 11 columns, one forward read of one query\n", static_cast<long long>(rows));
    // Once to warm the file cache for both sides.
    sqliteCsvTime(path, all, out + QStringLiteral("-sqlite.csv"));
    const double sqlite = sqliteCsvTime(path, all, out + QStringLiteral("-sqlite.csv"));
    line("sqlite3 -csv of the query", sqlite, out + QStringLiteral("-sqlite.csv"));
    line("reading the rows only (QSqlQuery into cells)", readTime(db, all));
    line("reading the rows only (sqlite3 handle into cells)", readTime<SqliteSource>(db, all));

    const double csvTenth = exportTime(db, tenth, out + QStringLiteral("-tenth.csv"), listexport::Format::Csv);
    const long peakTenth = statusKb("VmHWM");
    const double csv = exportTime(db, all, out + QStringLiteral(".csv"), listexport::Format::Csv);
    const long peakAll = statusKb("VmHWM");
    const double csvRaw = exportTime<SqliteSource>(db, all, out + QStringLiteral("-raw.csv"), listexport::Format::Csv);
    const double csvBytes = bytesExportTime(db, all, out + QStringLiteral("-bytes.csv"), listexport::Format::Csv);
    const double sqliteAgain = sqliteCsvTime(path, all, out + QStringLiteral("-sqlite.csv"));
    line("sqlite3 -csv of the query, again", sqliteAgain, out + QStringLiteral("-sqlite.csv"));
    line("export CSV, a tenth of the rows", csvTenth, out + QStringLiteral("-tenth.csv"));
    line("export CSV (cells from QSqlQuery)", csv, out + QStringLiteral(".csv"));
    line("export CSV (cells from the sqlite3 handle)", csvRaw, out + QStringLiteral("-raw.csv"));
    line("export CSV (the rows' bytes: the program's path)", csvBytes, out + QStringLiteral("-bytes.csv"));
    std::printf("  the program's path writes %s\n",
                contentOf(out + QStringLiteral("-bytes.csv")) == contentOf(out + QStringLiteral(".csv"))
                    ? "the very bytes of the cell writer"
                    : "OTHER BYTES THAN THE CELL WRITER");
    std::printf("  export CSV / sqlite3 -csv (mean of its two runs): %.2f with QSqlQuery cells, %.2f with sqlite3 "
                "cells, %.2f from the bytes (target: at most 1.5)\n",
                csv / ((sqlite + sqliteAgain) / 2), csvRaw / ((sqlite + sqliteAgain) / 2),
                csvBytes / ((sqlite + sqliteAgain) / 2));
    std::printf("  peak memory after a tenth: %ld kB, after all rows: %ld kB\n", peakTenth, peakAll);
    if (csvOnly)
        return 0;

    const double text = exportTime(db, all, out + QStringLiteral(".txt"), listexport::Format::Text);
    line("export TXT (cells)", text, out + QStringLiteral(".txt"));
    const double textBytes = bytesExportTime(db, all, out + QStringLiteral("-bytes.txt"), listexport::Format::Text);
    line("export TXT (the rows' bytes: the program's path)", textBytes, out + QStringLiteral("-bytes.txt"));
    const double html = exportTime(db, all, out + QStringLiteral(".htm"), listexport::Format::Html);
    line("export HTM", html, out + QStringLiteral(".htm"));
    const double rtf = exportTime(db, all, out + QStringLiteral(".rtf"), listexport::Format::Rtf);
    line("export RTF", rtf, out + QStringLiteral(".rtf"));
    const double xls = exportTime(db, all, out + QStringLiteral(".xls"), listexport::Format::Xls);
    line("export XLS", xls, out + QStringLiteral(".xls"));
    std::printf("  peak memory after every format: %ld kB\n", statusKb("VmHWM"));
    return 0;
}
