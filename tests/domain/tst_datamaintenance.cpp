#include "base/clock.h"
#include "db/backup.h"
#include "db/database.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "domain/maintenance/datamaintenance.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The files in a folder, leaving out the write-ahead log and its index of
// the database the program has open there.
QStringList filesIn(const QString &dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    files.removeAll(QStringLiteral("database.mdb-wal"));
    files.removeAll(QStringLiteral("database.mdb-shm"));
    return files;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestDataMaintenance : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;

    QString backupDir() const { return m_env->path(QStringLiteral("backup")); }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        QVERIFY(QDir().mkpath(backupDir()));
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(14, 30, 5)));
        TestEnv::addShopRows(QStringLiteral("A"), 30);
    }
    void cleanup()
    {
        Clock::setFixedForTesting({});
        m_env.reset();
    }

    // Before the backup takes the database's place, the database is saved as
    // a new file named with the date and time; no backup already in the
    // folder is touched, not even one of the same name.
    void restoreSavesTheCurrentDatabaseFirst()
    {
        const QString source = m_env->path(QStringLiteral("A.bak"));
        QVERIFY(DataMaintenance::backUp(source).ok());
        const QStringList backedUp = TestEnv::contents();
        TestEnv::addShopRows(QStringLiteral("B"), 30);
        const QStringList current = TestEnv::contents();
        writeFile(backupDir() + QStringLiteral("/2026-12-09.bak"), "automatic");
        writeFile(backupDir() + QStringLiteral("/2026-12-09_14-30-05_恢复前.bak"), "earlier");

        const DataMaintenance::Outcome outcome = DataMaintenance::restore(source);
        QCOMPARE(outcome.kind, DataMaintenance::Outcome::Done);
        QCOMPARE(outcome.safetyCopy, backupDir() + QStringLiteral("/2026-12-09_14-30-05_恢复前_2.bak"));
        QCOMPARE(contentOf(backupDir() + QStringLiteral("/2026-12-09.bak")), QByteArray("automatic"));
        QCOMPARE(contentOf(backupDir() + QStringLiteral("/2026-12-09_14-30-05_恢复前.bak")), QByteArray("earlier"));
        QCOMPARE(TestEnv::contents(outcome.safetyCopy), current);
        QVERIFY(!Database::isOpen());

        QVERIFY(Database::open(m_env->path(QStringLiteral("database/database.mdb"))).ok());
        QCOMPARE(TestEnv::contents(), backedUp);
    }

    // Without the safety copy nothing is replaced or cleared, and the program
    // goes on with its database; a refused file costs no safety copy.
    void withoutASafetyCopyNothingChanges()
    {
        const QString source = m_env->path(QStringLiteral("A.bak"));
        QVERIFY(DataMaintenance::backUp(source).ok());
        TestEnv::addShopRows(QStringLiteral("B"), 3);
        const QStringList current = TestEnv::contents();
        QVERIFY(QDir(backupDir()).removeRecursively());

        const DataMaintenance::Outcome restored = DataMaintenance::restore(source);
        QCOMPARE(restored.kind, DataMaintenance::Outcome::NoSafetyCopy);
        QVERIFY(!restored.detail.isEmpty());
        const DataMaintenance::Outcome initialised = DataMaintenance::initialise();
        QCOMPARE(initialised.kind, DataMaintenance::Outcome::NoSafetyCopy);
        QVERIFY(!QFile::exists(backupDir()));
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::contents(), current);
        QCOMPARE(filesIn(m_env->path(QStringLiteral("database"))), QStringList{QStringLiteral("database.mdb")});

        QVERIFY(QDir().mkpath(backupDir()));
        writeFile(m_env->path(QStringLiteral("notes.bak")), "not a database");
        QCOMPARE(DataMaintenance::restore(m_env->path(QStringLiteral("notes.bak"))).kind,
                 DataMaintenance::Outcome::Refused);
        QCOMPARE(filesIn(backupDir()), QStringList());
        QCOMPARE(TestEnv::contents(), current);
    }

    // One transaction: afterwards only the administrator, with every flag and
    // no password; the data before it is in the safety copy.
    void initialisationLeavesOnlyTheAdministrator()
    {
        TestEnv::exec(QStringLiteral("UPDATE \"操作员\" SET \"密码\" = 'secret', \"5\" = 0 WHERE \"操作员\" = '0001'"));
        const QStringList before = TestEnv::contents();
        const DataMaintenance::Outcome outcome = DataMaintenance::initialise();
        QCOMPARE(outcome.kind, DataMaintenance::Outcome::Done);
        QCOMPARE(outcome.safetyCopy, backupDir() + QStringLiteral("/2026-12-09_14-30-05_初始化前.bak"));
        QCOMPARE(TestEnv::contents(outcome.safetyCopy), before);
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::count(schema::kCards), 0);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(TestEnv::count(schema::kCollections), 0);
        const auto operators = OperatorStore::all();
        QCOMPARE(operators->size(), 1);
        const OperatorRecord admin = operators->first();
        QCOMPARE(admin.id, QStringLiteral("0001"));
        QCOMPARE(admin.name, QStringLiteral("系统管理员"));
        QCOMPARE(admin.password, QString());
        for (int f = 1; f <= 13; ++f)
            QVERIFY2(admin.flag(f), qPrintable(QString::number(f)));
    }

    // A statement that fails half-way leaves every table as it was.
    void failingInitialisationChangesNothing()
    {
        TestEnv::exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON \"收款记录\" "
                                     "BEGIN SELECT RAISE(ABORT, 'collections are kept'); END"));
        const QStringList before = TestEnv::contents();
        const DataMaintenance::Outcome outcome = DataMaintenance::initialise();
        QCOMPARE(outcome.kind, DataMaintenance::Outcome::Failed);
        QVERIFY(outcome.detail.contains(QStringLiteral("collections are kept")));
        QCOMPARE(TestEnv::contents(), before);
    }

    // The copy at exit goes to backup/yyyy-mm-dd.bak and replaces that day's
    // earlier copy; a missing backup folder is not made.
    void automaticBackupGoesToTheDayFile()
    {
        QCOMPARE(DataMaintenance::automaticTarget(QDate(2026, 1, 2)), backupDir() + QStringLiteral("/2026-01-02.bak"));
        QVERIFY(DataMaintenance::automaticBackup().ok());
        TestEnv::addShopRows(QStringLiteral("B"), 2);
        QVERIFY(DataMaintenance::automaticBackup().ok());
        QCOMPARE(filesIn(backupDir()), QStringList{QStringLiteral("2026-12-09.bak")});
        QCOMPARE(TestEnv::contents(backupDir() + QStringLiteral("/2026-12-09.bak")), TestEnv::contents());

        QVERIFY(QDir(backupDir()).removeRecursively());
        QVERIFY(!DataMaintenance::automaticBackup().ok());
        QVERIFY(!QFile::exists(backupDir()));
    }
};

QTEST_GUILESS_MAIN(TestDataMaintenance)
#include "tst_datamaintenance.moc"
