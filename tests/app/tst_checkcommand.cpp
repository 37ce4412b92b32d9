#include "base/apppaths.h"
#include "base/session.h"
#include "base/singleinstance.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/transaction.h"
#include "domain/cards/newcardissue.h"
#include "domain/ledger/ledgercheck.h"

#include "support/readonlyfolder.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// `vadazored --check` as a scheduled job runs it: the real executable, placed
// in a folder of its own with its database beside it.
class TestCheckCommand : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;

    QString executable() const { return m_env->path(QStringLiteral("vadazored")); }

    Outcome check(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(executable(), {QStringLiteral("--check")});
        Outcome outcome;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return outcome;
        outcome.exitCode = process.exitCode();
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    static void issue(const QString &number, const QString &credited)
    {
        NewCardForm form;
        form.number = number;
        form.firstRecharge = credited;
        form.received = credited;
        QVERIFY(NewCardIssue::save(form, {}).ok());
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        // The program looks for its database beside itself: a hard link (or
        // a copy) of the executable in the test's folder.
        if (::link(VADAZORED_BIN, QFile::encodeName(executable()).constData()) != 0)
            QVERIFY(QFile::copy(QStringLiteral(VADAZORED_BIN), executable()));
        Session::logIn(QStringLiteral("0001"), QString());
        issue(QStringLiteral("A001"), QStringLiteral("100"));
        issue(QStringLiteral("B002"), QStringLiteral("20"));
    }
    void cleanup()
    {
        m_env.reset();
    }

    void balancedBooksExitZero()
    {
        Database::close();
        const Outcome outcome = check();
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains(QStringLiteral("储值卡：2 张；流水记录：2 条\n")), qPrintable(outcome.out));
        QVERIFY(outcome.out.contains(QStringLiteral("三、储值卡余额合计（顾客卡内尚存、应付给顾客的金额）：120\n")));
        QVERIFY(outcome.out.endsWith(QStringLiteral("结论：账目相符。\n")));
        QVERIFY(outcome.err.isEmpty());
        // It only read: the folder holds the one database file again.
        QCOMPARE(QDir(m_env->path(QStringLiteral("database"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("database.mdb")});
    }

    // A balance changed with sqlite3, behind the program's back.
    void balanceEditedWithSqlite3IsReported()
    {
        Database::close();
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("the sqlite3 command is not installed");
        QCOMPARE(QProcess::execute(sqlite3, {AppPaths::databaseFile(),
                                             QStringLiteral(R"(UPDATE "卡信息" SET "金额" = "金额" + 123400 WHERE "卡号" = 'A001')")}),
                 0);
        const Outcome outcome = check();
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.out.contains(QStringLiteral("一、卡内余额与流水金额合计不符的储值卡：1 张\n"
                                                     "    卡号\t卡内余额\t流水合计\t差额\n"
                                                     "    A001\t112.34\t100\t12.34\n"
                                                     "二、")),
                 qPrintable(outcome.out));
        QVERIFY(outcome.out.contains(QStringLiteral("结论：发现差异（1 张储值卡余额不符，0 条流水记录的卡号不存在），请核查。\n")));
    }

    // Journal rows whose card no longer exists (deleted behind the
    // program's back) are a difference: exit 1, and the rows are listed.
    void journalRowsWithoutTheirCardAreReported()
    {
        TestEnv::exec(R"(DELETE FROM "卡信息" WHERE "卡号" = 'B002')");
        Database::close();
        const Outcome outcome = check();
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.out.contains(QStringLiteral("一、卡内余额与流水金额合计不符的储值卡：无\n"
                                                     "二、卡号已不存在的流水记录：1 条（1 个卡号）\n"
                                                     "    卡号\t记录数\t金额合计\n"
                                                     "    B002\t1\t20\n")),
                 qPrintable(outcome.out));
        QVERIFY(outcome.out.endsWith(QStringLiteral("结论：发现差异（0 张储值卡余额不符，1 条流水记录的卡号不存在），请核查。\n")));
    }

    // A damaged database is not checked: its sums cannot be trusted (here
    // the card index lost its entries, so that every card looks gone). The
    // check cannot run: exit 2, and the error says what to do.
    void damagedDatabaseCannotBeChecked()
    {
        for (int n = 3; n <= 6; ++n)
            issue(QStringLiteral("C00%1").arg(n), QStringLiteral("100"));
        Database::close();
        TestEnv::emptyIndex(AppPaths::databaseFile(), QStringLiteral("卡信息_卡号"));
        const Outcome outcome = check();
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.out.isEmpty(), qPrintable(outcome.out));
        QVERIFY2(outcome.err.startsWith(QStringLiteral("无法核对账目：") + LedgerCheck::kDamaged + u'\n'),
                 qPrintable(outcome.err));
        QVERIFY(outcome.err.contains(QStringLiteral("卡信息_卡号")));
    }

    // The program runs (its lock taken, its connection open, a save half
    // done): the check still runs, reads only what was committed, and the
    // program goes on saving.
    void runsBesideTheProgram()
    {
        QTemporaryDir lockFolder;
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(lockFolder.path()));
        SingleInstance running;
        QVERIFY(running.tryAcquire());
        QVERIFY(running.lockFilePath().startsWith(lockFolder.path()));

        Transaction halfDone;
        QVERIFY(halfDone.begin().ok());
        QVERIFY(CardStore::debit(QStringLiteral("A001"), Money::fromYuan(30)).value()); // no journal row yet
        const Outcome outcome = check();
        halfDone.rollback();
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);

        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.endsWith(QStringLiteral("结论：账目相符。\n")), qPrintable(outcome.out + outcome.err));
        issue(QStringLiteral("C003"), QStringLiteral("5"));
        QCOMPARE(TestEnv::count(QStringLiteral("卡信息")), 3);
    }

    // An installed program's folder cannot be written: the check reads the
    // database in the user's data folder, as the program does, and makes
    // nothing there when there is none.
    void installedProgramChecksTheUsersDataFolder_data()
    {
        QTest::addColumn<bool>("database");
        QTest::newRow("the user's database") << true;
        QTest::newRow("no database yet") << false;
    }
    void installedProgramChecksTheUsersDataFolder()
    {
        QFETCH(bool, database);
        Database::close();
        const QString dataHome = m_env->path(QStringLiteral("home/.local/share"));
        const QString userDatabase = dataHome + QStringLiteral("/vadazored/database/database.mdb");
        if (database) {
            QVERIFY(QDir().mkpath(QFileInfo(userDatabase).absolutePath()));
            QVERIFY(QFile::copy(AppPaths::databaseFile(), userDatabase));
        }
        const QString installed = m_env->path(QStringLiteral("installed"));
        ReadOnlyFolder folder(installed, qint64(512) << 20);
        if (!folder.why().isEmpty())
            QSKIP(qPrintable(folder.why()));
        QVERIFY(QFile::copy(QStringLiteral(VADAZORED_BIN), installed + QStringLiteral("/vadazored")));
        QVERIFY(folder.seal());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(installed + QStringLiteral("/vadazored"), {QStringLiteral("--check")});
        QVERIFY(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (database) {
            QCOMPARE(process.exitCode(), 0);
            QVERIFY2(out.contains(QStringLiteral("储值卡：2 张；流水记录：2 条\n")), qPrintable(out + err));
        } else {
            QCOMPARE(process.exitCode(), 2);
            QVERIFY2(err.contains(userDatabase), qPrintable(err));
            QVERIFY(!QFileInfo::exists(dataHome));
        }
    }

    void missingDatabaseIsNotMade()
    {
        Database::close();
        QVERIFY(QDir(m_env->path(QStringLiteral("database"))).removeRecursively());
        const Outcome outcome = check();
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(outcome.err.startsWith(QStringLiteral("无法核对账目：没有找到数据库文件")), qPrintable(outcome.err));
        QVERIFY(!QFile::exists(AppPaths::databaseFile()));
    }
};

QTEST_GUILESS_MAIN(TestCheckCommand)
#include "tst_checkcommand.moc"
