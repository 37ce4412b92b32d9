#include "base/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstance : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A copy of the program in a folder of its own, with its own temp folder.
    QProcess *startProgram(const QString &folder)
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp")));
        p->setProcessEnvironment(env);
        p->setProgram(folder + QStringLiteral("/vadazored"));
        p->start();
        return p;
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("tmp")));
    }

    void secondLockFails()
    {
        const QString name = QStringLiteral("vadazored-test-") + QString::number(QCoreApplication::applicationPid());
        auto first = std::make_unique<SingleInstance>(name);
        QVERIFY(first->tryAcquire());
        SingleInstance second(name);
        QVERIFY(!second.tryAcquire());
        first.reset();
        QVERIFY(second.tryAcquire());
        QFile::remove(second.lockFilePath());
    }

    // A lock left by a run that crashed does not block the next start.
    void staleLockIsTakenOver()
    {
        const QString name = QStringLiteral("vadazored-stale-") + QString::number(QCoreApplication::applicationPid());
        const pid_t pid = fork();
        if (pid == 0) {
            SingleInstance crashed(name);
            _exit(crashed.tryAcquire() ? 0 : 1); // dies holding the lock, file left behind
        }
        int status = 0;
        waitpid(pid, &status, 0);
        QCOMPARE(WEXITSTATUS(status), 0);
        SingleInstance next(name);
        QVERIFY(QFile::exists(next.lockFilePath()));
        QVERIFY(next.tryAcquire());
        QFile::remove(next.lockFilePath());
    }

    // The lock works across users. Another user (nobody) meets the lock of
    // this one: in a file this version made, and in a file an earlier
    // version made without write access for others. A lock file nobody can
    // open at all is reported as such, never taken for "no other copy".
    void otherUsersMeetTheLock_data()
    {
        QTest::addColumn<int>("mode"); // of the lock file; 0: as this version makes it
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("outcome");
        QTest::newRow("made by this version, held") << 0 << true << int(SingleInstance::Outcome::HeldElsewhere);
        QTest::newRow("made by this version, free") << 0 << false << int(SingleInstance::Outcome::Taken);
        QTest::newRow("0644 by an earlier version, held") << 0644 << true << int(SingleInstance::Outcome::HeldElsewhere);
        QTest::newRow("0644 by an earlier version, free") << 0644 << false << int(SingleInstance::Outcome::Taken);
        QTest::newRow("0600, unreadable for others") << 0600 << false << int(SingleInstance::Outcome::Unavailable);
    }
    void otherUsersMeetTheLock()
    {
        QFETCH(int, mode);
        QFETCH(bool, held);
        QFETCH(int, outcome);
        if (geteuid() != 0)
            QSKIP("acting as another user needs root");
        const QString name = QStringLiteral("vadazored-users-") + QString::number(QCoreApplication::applicationPid());
        auto mine = std::make_unique<SingleInstance>(name);
        QFile::remove(mine->lockFilePath());
        if (mode != 0) {
            QFile f(mine->lockFilePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(::chmod(QFile::encodeName(mine->lockFilePath()).constData(), mode_t(mode)) == 0);
        }
        QCOMPARE(mine->acquire(), SingleInstance::Outcome::Taken);
        if (!held)
            mine.reset();

        const pid_t pid = fork();
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(100);
            SingleInstance theirs(name);
            _exit(int(theirs.acquire()));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), outcome);
        QFile::remove(QDir::temp().filePath(name + QStringLiteral(".lock")));
    }

    // The real program: a second start ends at once, silently, and the first
    // goes on; after the first is killed, the next start runs.
    void secondCopyOfTheProgramEndsAtOnce()
    {
        const QString folder = m_dir.filePath(QStringLiteral("app"));
        QDir().mkpath(folder);
        QVERIFY(QFile::copy(QStringLiteral(VADAZORED_BIN), folder + QStringLiteral("/vadazored")));

        QProcess *first = startProgram(folder);
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/database/database.mdb")), 120000);

        QProcess *second = startProgram(folder);
        QVERIFY(second->waitForFinished(120000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(second->readAllStandardOutput().isEmpty());
        QCOMPARE(first->state(), QProcess::Running);

        first->kill();
        QVERIFY(first->waitForFinished(120000));
        QProcess *third = startProgram(folder);
        QVERIFY(third->waitForStarted());
        QVERIFY(!third->waitForFinished(1500)); // still running: it took the stale lock
        third->kill();
        third->waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
