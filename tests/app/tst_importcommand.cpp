#include "base/apppaths.h"
#include "base/singleinstance.h"
#include "db/database.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

QString fixture(const QString &name)
{
    return QStringLiteral(VADAZORED_TEST_DATA "/jet/") + name;
}

// The figure after a label in the report's lines ("label\told\tnew" or
// "label：figure").
QString field(const QString &report, const QString &line, int index)
{
    for (const QString &l : report.split(u'\n')) {
        if (l.startsWith(line))
            return l.split(u'\t').value(index);
    }
    return QStringLiteral("(no line %1)").arg(line);
}

} // namespace

// `vadazored --import` as a shop runs it: the real executable in a folder of
// its own, with no database yet beside it.
class TestImportCommand : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    QTemporaryDir m_lockFolder;

    QString executable() const { return m_env->path(QStringLiteral("vadazored")); }

    Outcome run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The single-instance lock of this test only.
        environment.insert(QStringLiteral("TMPDIR"), m_lockFolder.path());
        process.setProcessEnvironment(environment);
        process.start(executable(), arguments);
        Outcome outcome;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return outcome;
        outcome.exitCode = process.exitCode();
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>(false);
        if (::link(VADAZORED_BIN, QFile::encodeName(executable()).constData()) != 0)
            QVERIFY(QFile::copy(QStringLiteral(VADAZORED_BIN), executable()));
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("backup"))));
    }
    void cleanup()
    {
        m_env.reset();
    }

    // The first import makes the database, prints its progress and the
    // report, and the report's figures are those `--check` prints after it.
    // A second import is refused unless --replace says to replace, which
    // first saves the database into the backup folder.
    void importsThenReplacesOnlyWhenTold()
    {
        const Outcome imported = run({QStringLiteral("--import"), fixture(QStringLiteral("small.mdb"))});
        QCOMPARE(imported.exitCode, 0);
        QVERIFY2(imported.out.contains(QStringLiteral("    流水\t200\t200\n")), qPrintable(imported.out + imported.err));
        QVERIFY(imported.out.endsWith(QStringLiteral("结论：导入完成。导入前后记录数和金额合计一致，账目相符。\n")));
        QVERIFY2(imported.err.contains(QStringLiteral("读取和检查旧版数据……100%\n")), qPrintable(imported.err));
        QVERIFY(imported.err.contains(QStringLiteral("写入数据库……100%\n")));
        QVERIFY(!imported.out.contains(QStringLiteral("??")));

        const Outcome checked = run({QStringLiteral("--check")});
        QCOMPARE(checked.exitCode, 0);
        QVERIFY(checked.out.contains(QStringLiteral("储值卡：30 张；流水记录：200 条\n")));
        const QString balances = field(imported.out, QStringLiteral("    卡信息.金额\t"), 2);
        QCOMPARE(balances, QStringLiteral("10003341.7543"));
        QVERIFY2(checked.out.contains(QStringLiteral("三、储值卡余额合计（顾客卡内尚存、应付给顾客的金额）：") + balances + u'\n'),
                 qPrintable(checked.out));
        const QString collections = field(imported.out, QStringLiteral("    收款记录.金额"), 2);
        QCOMPARE(collections, QStringLiteral("10010474.7455"));
        QVERIFY(checked.out.contains(QStringLiteral("    合计\t\t") + collections + u'\n'));

        const QStringList backups = QDir(m_env->path(QStringLiteral("backup"))).entryList(QDir::Files);
        QVERIFY(backups.isEmpty());
        const Outcome refused = run({QStringLiteral("--import"), fixture(QStringLiteral("noindex.mdb"))});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.out.contains(QStringLiteral("没有导入：数据库没有改动。原因：\n    数据库中已经有储值卡、流水或收款记录")));
        QVERIFY2(refused.err.contains(QStringLiteral("--replace")), qPrintable(refused.err));
        QVERIFY(QDir(m_env->path(QStringLiteral("backup"))).entryList(QDir::Files).isEmpty());

        const Outcome replaced = run({QStringLiteral("--import"), fixture(QStringLiteral("noindex.mdb")),
                                      QStringLiteral("--replace")});
        QCOMPARE(replaced.exitCode, 0);
        const QStringList saved = QDir(m_env->path(QStringLiteral("backup"))).entryList(QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved[0].endsWith(QStringLiteral("_导入前.bak")), qPrintable(saved[0]));
        QVERIFY(replaced.out.contains(QStringLiteral("数据库中原有的数据已被替换，替换前的数据保存在：")
                                      + QDir::toNativeSeparators(m_env->path(QStringLiteral("backup/")) + saved[0])));
        QCOMPARE(TestEnv::contents(m_env->path(QStringLiteral("backup/")) + saved[0]).size(), 30 + 200 + 64 + 3);
    }

    // Exit statuses for a scheduled job or a script: 1 when the old books
    // hold a card out of balance (imported as it is), 2 when nothing was
    // imported: a file that is no old database, a missing file name, or the
    // program running meanwhile.
    void exitStatusTellsTheOutcome()
    {
        QFile original(fixture(QStringLiteral("small.mdb")));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray content = original.readAll();
        QCOMPARE(content.count(QByteArray::fromHex("ba6d100000000000")), 1);
        content.replace(QByteArray::fromHex("ba6d100000000000"), QByteArray::fromHex("bb6d100000000000"));
        const QString outOfBalance = m_env->path(QStringLiteral("old.mdb"));
        QFile file(outOfBalance);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        {
            // Another copy of the program holds the lock.
            const QByteArray oldTemp = qgetenv("TMPDIR");
            qputenv("TMPDIR", QFile::encodeName(m_lockFolder.path()));
            SingleInstance instance;
            QVERIFY(instance.tryAcquire());
            const Outcome locked = run({QStringLiteral("--import"), outOfBalance});
            qputenv("TMPDIR", oldTemp);
            QCOMPARE(locked.exitCode, 2);
            QVERIFY2(locked.err.contains(QStringLiteral("本系统正在运行")), qPrintable(locked.err));
            QVERIFY(!QFile::exists(AppPaths::databaseFile()));
        }

        const Outcome usage = run({QStringLiteral("--import")});
        QCOMPARE(usage.exitCode, 2);
        QVERIFY(usage.err.contains(QStringLiteral("用法：vadazored --import")));

        const Outcome notMdb = run({QStringLiteral("--import"), executable()});
        QCOMPARE(notMdb.exitCode, 2);
        QVERIFY(notMdb.out.contains(QStringLiteral("不是 Access 数据库")));

        const Outcome imported = run({QStringLiteral("--import"), outOfBalance});
        QCOMPARE(imported.exitCode, 1);
        QVERIFY2(imported.out.contains(QStringLiteral("    0007\t107.6667\t107.6666\t0.0001\n")), qPrintable(imported.out));
        const Outcome checked = run({QStringLiteral("--check")});
        QCOMPARE(checked.exitCode, 1);
        QVERIFY(checked.out.contains(QStringLiteral("    0007\t107.6667\t107.6666\t0.0001\n")));
    }
};

QTEST_GUILESS_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
