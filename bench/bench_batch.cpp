// A batch issue of 100,000 cards through the batch dialog's own code path (its
// boxes filled, "保存" pressed, with the real progress display), beside raw
// SQLite writing the same 200,001 rows in one transaction with prepared
// statements, at the same durability (rollback journal, synchronous=FULL).
//
//   bench_batch [--cards N] [--rounds N] [folder]
//
// Both sides start from a new, empty database made by the program itself in
// the folder (default: a folder in the system's temporary directory).

#include "benchsupport.h"

#include "base/apppaths.h"
#include "base/clock.h"
#include "base/session.h"
#include "db/database.h"
#include "lists/cardlists.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/dialogs.h"
#include "widgets/widgetdialogs.h"
#include "windows/cards/puliangfakafrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using benchsupport::fail;
using benchsupport::check;

namespace {

// Message boxes answered at once (their texts kept); the progress display
// is the real one.
class BenchDialogs final : public ui::Dialogs {
public:
    ui::Answer message(QWidget *, const ui::Message &message) override
    {
        texts << message.text;
        return ui::Answer::Ok;
    }
    QString openFile(QWidget *, const ui::FileRequest &) override { return {}; }
    QString saveFile(QWidget *, const ui::FileRequest &) override { return {}; }
    Status preview(QWidget *, const PrintDocument &) override { return {}; }
    Status print(const PrintDocument &) override { return {}; }
    void openDocument(const QString &) override {}
    std::unique_ptr<ui::Progress> progress(QWidget *parent, const ui::ProgressRequest &request) override
    {
        ++progressShown;
        return m_real.progress(parent, request);
    }

    QStringList texts;
    int progressShown = 0;

private:
    ui::WidgetDialogs m_real;
};

// A new database made by the program (its tables and indexes), empty.
QString freshDatabase(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/database"));
    AppPaths::setExeDirForTesting(folder);
    const QString path = AppPaths::databaseFile();
    if (Status created = Database::open(path); !created)
        fail("cannot create the database:", created.errorText());
    Database::close();
    return path;
}

qlonglong count(const QString &table)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(QStringLiteral(R"(SELECT COUNT(*) FROM "%1")").arg(table)) || !q.next())
        fail("cannot count", table);
    return q.value(0).toLongLong();
}

// The program: the dialog's boxes filled, "保存" pressed. Answers the time
// from the press to the dialog's return.
qint64 programRun(const QString &folder, qint64 cards, qint64 start)
{
    qint64 programNs = 0;
    {
        const QString path = freshDatabase(folder + QStringLiteral("/program"));
        if (Status opened = Database::open(path); !opened)
            fail("cannot open the database:", opened.errorText());
        Session::logIn(QStringLiteral("0001"), QString());
        BenchDialogs dialogs;
        ui::Dialogs::install(&dialogs);
        {
            TDM1 dm;
            if (!dm.ADOQuery5->open(cardlists::all()))
                fail("cannot open the card list");
            Tpiliangfaka dialog(dm);
            dialog.show();
            QApplication::processEvents();
            auto box = [&](const char *name) { return dialog.findChild<QLineEdit *>(QString::fromLatin1(name)); };
            box("Edit1")->setText(QStringLiteral("VIP"));
            box("Edit4")->setText(QString::number(start));
            box("Edit5")->setText(QString::number(cards));
            box("Edit8")->setText(QStringLiteral("张三"));
            box("Edit6")->setText(QStringLiteral("测试单位"));
            box("Edit3")->setText(QStringLiteral("100"));
            box("Edit7")->setText(QStringLiteral("80"));
            box("Edit10")->setText(QStringLiteral("123"));
            box("Edit9")->setText(QStringLiteral("123"));
            dialog.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("批量"));

            QElapsedTimer t;
            t.start();
            dialog.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            programNs = t.nsecsElapsed();

            if (dialogs.texts != QStringList{QStringLiteral("批量发卡完成！")})
                fail("the batch did not finish:", dialogs.texts.join(u'|'));
            if (count(QStringLiteral("卡信息")) != cards || count(QStringLiteral("流水")) != cards
                || count(QStringLiteral("收款记录")) != 1 || dm.ADOQuery5->rowCount() != cards)
                fail("the program wrote other rows than expected");
            std::printf("program: progress display shown %d time(s), card list re-run with %d cards\n",
                        dialogs.progressShown, dm.ADOQuery5->rowCount());
        }
        ui::Dialogs::install(nullptr);
        Database::close();
    }

    return programNs;
}

// Raw SQLite: the same rows, two prepared inserts and one more row.
qint64 rawRun(const QString &folder, qint64 cards, qint64 start)
{
    qint64 rawNs = 0;
    {
        const QString path = freshDatabase(folder + QStringLiteral("/raw"));
        sqlite3 *db = nullptr;
        const int opened = sqlite3_open(path.toUtf8().constData(), &db);
        check(db, opened, "open");
        check(db, sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr),
              "pragmas");
        const QDateTime now = Clock::now();
        const std::string date = now.date().toString(Qt::ISODate).toStdString();
        const std::string time = now.time().toString(QStringLiteral("HH:mm:ss")).toStdString();

        QElapsedTimer t;
        t.start();
        check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        sqlite3_stmt *card = nullptr;
        check(db, sqlite3_prepare_v2(db,
                                     R"(INSERT INTO "卡信息" ("卡号", "金额", "使用单位", "姓名", "性别", "密码", "备注")
                                        VALUES (?, ?, ?, ?, ?, ?, ?))",
                                     -1, &card, nullptr),
              "prepare card");
        sqlite3_stmt *journal = nullptr;
        check(db, sqlite3_prepare_v2(db,
                                     R"(INSERT INTO "流水" ("卡号", "实收金额", "姓名", "性别", "备注", "使用单位", "操作类别", "金额", "日期", "时间", "经手人")
                                        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                                     -1, &journal, nullptr),
              "prepare journal");
        sqlite3_bind_int64(card, 2, 1'000'000);
        sqlite3_bind_text(card, 3, "测试单位", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 4, "张三", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 5, "男", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 6, "123", -1, SQLITE_STATIC);
        sqlite3_bind_text(card, 7, "批量", -1, SQLITE_STATIC);
        sqlite3_bind_int64(journal, 2, 800'000);
        sqlite3_bind_text(journal, 3, "张三", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 4, "男", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 5, "批量", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 6, "测试单位", -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 7, "新卡充值", -1, SQLITE_STATIC);
        sqlite3_bind_int64(journal, 8, 1'000'000);
        sqlite3_bind_text(journal, 9, date.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 10, time.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(journal, 11, "0001", -1, SQLITE_STATIC);
        char number[32];
        for (qint64 k = 0; k < cards; ++k) {
            const int length = std::snprintf(number, sizeof number, "VIP%06lld", start + k);
            sqlite3_bind_text(card, 1, number, length, SQLITE_STATIC);
            check(db, sqlite3_step(card), "insert card");
            sqlite3_reset(card);
            sqlite3_bind_text(journal, 1, number, length, SQLITE_STATIC);
            check(db, sqlite3_step(journal), "insert journal");
            sqlite3_reset(journal);
        }
        sqlite3_finalize(card);
        sqlite3_finalize(journal);
        sqlite3_stmt *collection = nullptr;
        check(db, sqlite3_prepare_v2(db,
                                     R"(INSERT INTO "收款记录" ("备注", "金额", "日期", "时间", "类别", "经手人")
                                        VALUES (?, ?, ?, ?, ?, ?))",
                                     -1, &collection, nullptr),
              "prepare collection");
        sqlite3_bind_text(collection, 1, "批量", -1, SQLITE_STATIC);
        sqlite3_bind_int64(collection, 2, 800'000 * cards);
        sqlite3_bind_text(collection, 3, date.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(collection, 4, time.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(collection, 5, "新卡充值", -1, SQLITE_STATIC);
        sqlite3_bind_text(collection, 6, "0001", -1, SQLITE_STATIC);
        check(db, sqlite3_step(collection), "insert collection");
        sqlite3_finalize(collection);
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        rawNs = t.nsecsElapsed();
        sqlite3_close(db);
    }

    return rawNs;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    qint64 cards = 100'000;
    int rounds = 3;
    QString folder = QDir::tempPath() + QStringLiteral("/vadazored-bench-batch");
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--cards") && i + 1 < args.size())
            cards = args[++i].toLongLong();
        else if (args[i] == QStringLiteral("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else
            folder = args[i];
    }
    const qint64 rows = 2 * cards + 1;
    const qint64 start = 100'000; // six digits: 100000, 100001, ...
    std::printf("batch of %lld cards (%lld rows: cards, journal rows, one collections row)\n", cards, rows);

    // Alternating rounds on a machine that may be busy; the best round of
    // each side is compared.
    qint64 programNs = 0;
    qint64 rawNs = 0;
    for (int round = 1; round <= rounds; ++round) {
        const qint64 p = programRun(folder, cards, start);
        const qint64 r = rawRun(folder, cards, start);
        std::printf("round %d: program %.0f ms, raw SQLite %.0f ms\n", round, double(p) / 1e6, double(r) / 1e6);
        programNs = round == 1 ? p : std::min(programNs, p);
        rawNs = round == 1 ? r : std::min(rawNs, r);
    }

    const double programS = double(programNs) / 1e9;
    const double rawS = double(rawNs) / 1e9;
    std::printf("best of %d rounds\n", rounds);
    std::printf("program (dialog's 保存, progress display, list re-run): %8.0f ms  %10.0f rows/s\n",
                programS * 1000, double(rows) / programS);
    std::printf("raw SQLite (prepared inserts, one transaction):        %8.0f ms  %10.0f rows/s\n", rawS * 1000,
                double(rows) / rawS);
    std::printf("program throughput / raw throughput: %.2f (target >= 0.50)\n", rawS / programS);
    QDir(folder).removeRecursively();
    return 0;
}
