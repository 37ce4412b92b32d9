#include "base/apppaths.h"

#include "../support/readonlyfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Where the program keeps its data: beside the executable or in the user's
// data folder, and what a first start in the user's folder finds there.
class TestAppPaths : public QObject {
    Q_OBJECT
private slots:
    void dataFolder_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("holds"); // what the executable's folder holds besides the program
        QTest::addColumn<bool>("beside");
        QTest::newRow("a writable folder: a copy built or unpacked") << true << "" << true;
        QTest::newRow("a folder that cannot be written: installed") << false << "" << false;
        QTest::newRow("cannot be written, with a database folder") << false << "database/database.mdb" << true;
        QTest::newRow("cannot be written, with a settings file") << false << "myini.ini" << true;
        QTest::newRow("cannot be written, with a backup folder only") << false << "backup/2026-12-09.bak" << false;
    }
    void dataFolder()
    {
        QFETCH(bool, writable);
        QFETCH(QString, holds);
        QFETCH(bool, beside);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("program"));
        const QString user = dir.filePath(QStringLiteral("home/.local/share/vadazored"));
        ReadOnlyFolder folder(program);
        if (!folder.why().isEmpty())
            QSKIP(qPrintable(folder.why()));
        writeFile(program + QStringLiteral("/vadazored"), "program");
        writeFile(program + QStringLiteral("/image/001.jpg"), "picture");
        if (!holds.isEmpty())
            writeFile(program + u'/' + holds, "data");
        if (!writable)
            QVERIFY(folder.seal());
        QCOMPARE(AppPaths::dataDirFor(program, user), beside ? program : user);
    }

    // The system's folders are never the data folder, even for root, who
    // could write them.
    void programInTheSystemFolders()
    {
        QCOMPARE(AppPaths::dataDirFor(QStringLiteral("/usr/lib/vadazored"), QStringLiteral("/home/kasse/.local/share/vadazored")),
                 QStringLiteral("/home/kasse/.local/share/vadazored"));
        if (geteuid() != 0)
            QSKIP("a writable folder under /usr with data in it needs root");
        QTemporaryDir installed(QStringLiteral("/usr/lib/vadazored-test-XXXXXX"));
        if (!installed.isValid())
            QSKIP("/usr/lib cannot be written here (a read-only system)");
        writeFile(installed.filePath(QStringLiteral("database/database.mdb")), "data");
        QCOMPARE(AppPaths::dataDirFor(installed.path(), QStringLiteral("/root/.local/share/vadazored")),
                 QStringLiteral("/root/.local/share/vadazored"));
        // A folder whose name only begins like it is not one of them.
        QTemporaryDir beside;
        const QString usrLike = beside.filePath(QStringLiteral("usr"));
        QDir().mkpath(usrLike);
        QCOMPARE(AppPaths::dataDirFor(usrLike, QStringLiteral("/elsewhere")), usrLike);
    }

    // A first start in the user's folder finds backup/ and the default
    // picture there; a folder in use is left as it is.
    void firstStartInTheUsersFolder()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("program"));
        const QString user = dir.filePath(QStringLiteral("home/.local/share/vadazored"));
        writeFile(program + QStringLiteral("/image/001.jpg"), "the default picture");
        // Installed read-only, as the package's files are.
        QVERIFY(QFile::setPermissions(program + QStringLiteral("/image/001.jpg"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        AppPaths::setDirsForTesting(program, user);
        QVERIFY(!AppPaths::dataBesideProgram());
        QVERIFY(AppPaths::prepareDataDir().ok());
        QVERIFY(QFileInfo(user + QStringLiteral("/backup")).isDir());
        QCOMPARE(readFile(AppPaths::defaultBackground()), QByteArray("the default picture"));
        QCOMPARE(AppPaths::defaultBackground(), user + QStringLiteral("/image/001.jpg"));
        QCOMPARE(AppPaths::databaseFile(), user + QStringLiteral("/database/database.mdb"));
        QCOMPARE(AppPaths::settingsFile(), user + QStringLiteral("/myini.ini"));
        QCOMPARE(AppPaths::backupDir(), user + QStringLiteral("/backup"));
        QVERIFY(QDir(user + QStringLiteral("/image")).entryList(QDir::Files | QDir::Hidden)
                == QStringList{QStringLiteral("001.jpg")});
        // The picture is the shop's own to replace.
        QVERIFY(QFile::permissions(AppPaths::defaultBackground()) & QFile::WriteOwner);

        // In use: the shop removed the picture and the backups on purpose.
        writeFile(AppPaths::databaseFile(), "data");
        QVERIFY(QFile::remove(AppPaths::defaultBackground()));
        QVERIFY(QDir(AppPaths::backupDir()).removeRecursively());
        QVERIFY(AppPaths::prepareDataDir().ok());
        QVERIFY(!QFileInfo::exists(AppPaths::defaultBackground()));
        QVERIFY(!QFileInfo::exists(AppPaths::backupDir()));

        // Beside the program nothing is made: the build puts what it needs there.
        AppPaths::setExeDirForTesting(program);
        QVERIFY(AppPaths::dataBesideProgram());
        QVERIFY(AppPaths::prepareDataDir().ok());
        QVERIFY(!QFileInfo::exists(program + QStringLiteral("/backup")));
    }

    // A user folder that cannot be made is reported, not taken for ready.
    void usersFolderThatCannotBeMade()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("home")), "a file where the folder should be");
        AppPaths::setDirsForTesting(dir.filePath(QStringLiteral("program")), dir.filePath(QStringLiteral("home/vadazored")));
        const Status prepared = AppPaths::prepareDataDir();
        QVERIFY(!prepared.ok());
        QVERIFY2(prepared.errorText().contains(dir.filePath(QStringLiteral("home/vadazored/backup"))), qPrintable(prepared.errorText()));
    }

    void helpDocument_data()
    {
        QTest::addColumn<QStringList>("present"); // files made, as data/… or program/…
        QTest::addColumn<QString>("opened");
        QTest::newRow("help.chm in the data folder") << QStringList{"data/help.chm", "program/help.chm", "program/manual/index.html"} << "data/help.chm";
        QTest::newRow("help.chm beside the executable") << QStringList{"program/help.chm", "program/manual/index.html"} << "program/help.chm";
        QTest::newRow("no help.chm: the manual") << QStringList{"program/manual/index.html"} << "program/manual/index.html";
        QTest::newRow("nothing at all") << QStringList{} << "data/help.chm";
    }
    void helpDocument()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        for (const QString &file : present)
            writeFile(dir.filePath(file), "document");
        AppPaths::setDirsForTesting(dir.filePath(QStringLiteral("program")), dir.filePath(QStringLiteral("data")));
        QCOMPARE(AppPaths::helpFile(), dir.filePath(opened));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
