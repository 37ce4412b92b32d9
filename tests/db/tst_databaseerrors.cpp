#include "db/cardstore.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/journalstore.h"
#include "db/schema.h"
#include "db/transaction.h"

#include "support/testenv.h"
#include "support/tmpfsmount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

CardRecord card(const QString &number, qint64 yuan)
{
    return CardRecord{number, Money::fromYuan(yuan), {}, QStringLiteral("张三"), QStringLiteral("男"), {}, {}};
}

// A card and its journal row, as a new card's save writes them.
Status saveNewCard(const QString &number)
{
    Transaction t;
    if (Status begun = t.begin(); !begun)
        return begun;
    if (Status inserted = CardStore::insert(card(number, 50)); !inserted)
        return inserted;
    JournalRecord row = JournalRecord::onCard(card(number, 50), schema::kNewCardRecharge, Money::fromYuan(50),
                                              Money::fromYuan(50), QDateTime::currentDateTime(), QStringLiteral("0001"));
    row.remark = QString(3000, u'备'); // a few pages per save
    if (Status inserted = JournalStore::insert(row); !inserted)
        return inserted;
    return t.commit();
}

} // namespace

class TestDatabaseErrors : public QObject {
    Q_OBJECT
private slots:
    // The engine's failures read as a Chinese sentence with the engine's own
    // words after it, whether the error carries the engine's code or, as a
    // failed commit does, only its text. Other errors stay the engine's text.
    void errorsReadInChinese_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("engineText");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("sentence");
        const int statement = QSqlError::StatementError;
        const int transaction = QSqlError::TransactionError;
        QTest::newRow("read-only") << "8" << "attempt to write a readonly database" << statement << "数据库不能写入";
        QTest::newRow("read-only, extended code") << "1032" << "attempt to write a readonly database" << statement
                                                  << "数据库不能写入";
        QTest::newRow("disk full") << "13" << "database or disk is full" << statement << "磁盘空间已满";
        QTest::newRow("disk full at commit") << "" << "database or disk is full" << transaction << "磁盘空间已满";
        QTest::newRow("busy") << "5" << "database is locked" << statement << "数据库正被另一个程序使用";
        QTest::newRow("busy at commit") << "" << "database is locked" << transaction << "数据库正被另一个程序使用";
        QTest::newRow("table locked") << "6" << "database table is locked" << statement << "数据库正被另一个程序使用";
        QTest::newRow("i/o error") << "10" << "disk I/O error" << statement << "读写数据库文件时发生磁盘错误";
        QTest::newRow("i/o error, extended code") << "778" << "disk I/O error" << statement
                                                  << "读写数据库文件时发生磁盘错误";
        QTest::newRow("cannot open") << "14" << "unable to open database file" << statement << "无法打开数据库文件";
        QTest::newRow("corrupt") << "11" << "database disk image is malformed" << statement << "数据库文件已损坏";
        QTest::newRow("not a database") << "26" << "file is not a database" << statement << "数据库文件已损坏";
        QTest::newRow("constraint: the engine's text alone")
            << "19" << "UNIQUE constraint failed: 卡信息.卡号" << statement << "";
    }
    void errorsReadInChinese()
    {
        QFETCH(QString, code);
        QFETCH(QString, engineText);
        QFETCH(int, type);
        QFETCH(QString, sentence);
        const QSqlError error(QStringLiteral("Unable to fetch row"), engineText, QSqlError::ErrorType(type), code);
        const QString shown = dialect::errorText(error);
        if (sentence.isEmpty()) {
            QCOMPARE(shown, engineText);
        } else {
            QVERIFY2(shown.startsWith(sentence), qPrintable(shown));
            QVERIFY2(shown.endsWith(QStringLiteral("\n数据库的信息：") + engineText), qPrintable(shown));
        }
    }

    // A database that cannot be written is refused when it is opened, with a
    // clear message, and left as it was; so is a folder where a new one
    // cannot be made. As root, file modes do not stop writing: the disk
    // itself is made read-only (a small tmpfs remounted read-only).
    void unwritableDatabaseIsRefusedAtOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only disk") << "disk";
        QTest::newRow("read-only disk, no database yet") << "empty disk";
        QTest::newRow("read-only file") << "file";
        QTest::newRow("read-only folder") << "folder";
    }
    void unwritableDatabaseIsRefusedAtOpen()
    {
        QFETCH(QString, how);
        const bool root = geteuid() == 0;
        const bool onDisk = how.contains(QStringLiteral("disk"));
        if (root && !onDisk)
            QSKIP("root writes whatever the file modes say: covered by the read-only disk rows");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("database"));
        const QString path = folder + QStringLiteral("/database.mdb");
        std::unique_ptr<TmpfsMount> disk;
        if (onDisk) {
            disk = std::make_unique<TmpfsMount>(folder, 4 << 20);
            if (!disk->mounted())
                QSKIP(qPrintable(QStringLiteral("read-only disk round skipped: ") + disk->why()));
        }
        QByteArray before;
        if (how != QStringLiteral("empty disk")) {
            QVERIFY(Database::open(path).ok());
            QVERIFY(CardStore::insert(card(QStringLiteral("A001"), 10)).ok());
            Database::close();
            before = fileHash(path);
        }
        if (onDisk)
            QVERIFY(disk->remountReadOnly());
        else if (how == QStringLiteral("file"))
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        else
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

        const Status opened = Database::open(path);
        QVERIFY(!opened.ok());
        QVERIFY(!Database::isOpen());
        QCOMPARE(Database::lastOpenProblem(), Database::OpenProblem::CannotWrite);
        QVERIFY2(opened.errorText().contains(QStringLiteral("不能写入")), qPrintable(opened.errorText()));
        QVERIFY2(opened.errorText().contains(path), qPrintable(opened.errorText()));
        if (!before.isEmpty())
            QCOMPARE(fileHash(path), before);
        else
            QVERIFY(!QFile::exists(path));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Another program holds the write lock past the wait: the save fails
    // whole, with the Chinese message and the engine's words.
    void busyDatabaseSaysSo()
    {
        TestEnv env;
        TestEnv::addCard(QStringLiteral("A001"), QStringLiteral("100"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(Database::path());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
            const Status saved = saveNewCard(QStringLiteral("B002"));
            QVERIFY(!saved.ok());
            QVERIFY2(saved.errorText().startsWith(QStringLiteral("数据库正被另一个程序使用")), qPrintable(saved.errorText()));
            QVERIFY2(saved.errorText().contains(QStringLiteral("database is locked")), qPrintable(saved.errorText()));
            lock.exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(TestEnv::count(schema::kCards), 1);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QVERIFY(saveNewCard(QStringLiteral("B002")).ok()); // and works once the other lets go
    }

    // A write the disk refuses (here: a file size limit, EFBIG) is an I/O
    // error: the save fails whole and says so in Chinese.
    void ioErrorSaysSo()
    {
        TestEnv env;
        const QString path = Database::path();
        Database::close();
        int pipeFds[2];
        QVERIFY(pipe(pipeFds) == 0);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            if (!Database::open(path).ok())
                _exit(2);
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            setrlimit(RLIMIT_FSIZE, &limit);
            const Status saved = saveNewCard(QStringLiteral("IO01"));
            const QByteArray text = saved.errorText().toUtf8();
            if (::write(pipeFds[1], text.constData(), size_t(text.size())) < 0)
                _exit(3);
            _exit(saved.ok() ? 4 : 0);
        }
        ::close(pipeFds[1]);
        QByteArray text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        ::close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        const QString shown = QString::fromUtf8(text);
        QVERIFY2(shown.startsWith(QStringLiteral("读写数据库文件时发生磁盘错误")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("disk I/O error")), qPrintable(shown));

        QVERIFY(Database::open(path).ok());
        QCOMPARE(TestEnv::count(schema::kCards), 0);
        QCOMPARE(TestEnv::count(schema::kJournal), 0);
        QCOMPARE(TestEnv::scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseErrors)
#include "tst_databaseerrors.moc"
