#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/apppaths.h"
#include "base/clock.h"
#include "base/session.h"
#include "db/backup.h"
#include "db/database.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "widgets/delayedprogress.h"
#include "windows/shell/mainfrm.h"

#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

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

// The files in a folder, leaving out the write-ahead log and its index of
// the database the program has open there.
QStringList filesIn(const QString &dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    files.removeAll(QStringLiteral("database.mdb-wal"));
    files.removeAll(QStringLiteral("database.mdb-shm"));
    return files;
}

} // namespace

// The main window's 数据备份, 数据恢复 and 数据初始化, and the backup made at
// every confirmed exit.
class TestMaintenance : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<ChildWindows> m_windows;
    std::unique_ptr<TMAIN> m_main;

    QString backupDir() const { return m_env->path(QStringLiteral("backup")); }
    QString dayBackup() const { return backupDir() + QStringLiteral("/2026-12-09.bak"); }

    // A start of the program: the main window opens the database beside the
    // executable; the operator is logged in with all flags.
    void start(const QString &operatorId = QStringLiteral("0001"))
    {
        m_main.reset();
        m_windows = std::make_unique<ChildWindows>(*m_dm);
        m_main = std::make_unique<TMAIN>(commandtable::table(), *m_windows);
        m_windows->setMainWindow(m_main.get());
        QVERIFY(m_main->prepare());
        m_main->ensureInterface();
        Session::logIn(operatorId, QString());
        OperatorRecord all;
        all.flags.fill(true);
        m_main->applyPermissions(all);
        m_main->show();
    }
    // A confirmed close: OK to the exit question, then answers to what follows.
    void closeWith(QList<ui::Answer> then)
    {
        m_dialogs->answers = QList<ui::Answer>{ui::Answer::Ok} + then;
        QVERIFY(m_main->close());
        QVERIFY(!m_main->isVisible());
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>(false);
        // The database exists, as at every start but the first.
        QVERIFY(Database::open(AppPaths::databaseFile()).ok());
        Database::close();
        QVERIFY(QDir().mkpath(backupDir()));
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_dm = std::make_unique<TDM1>();
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(21, 30, 0)));
        start();
        TestEnv::addShopRows(QStringLiteral("A"), 300);
    }
    void cleanup()
    {
        DelayedProgress::showAtOnceForTesting(false);
        backup::setRenameHookForTesting({});
        m_main.reset();
        m_windows.reset();
        m_dm.reset();
        m_dialogs.reset();
        Clock::setFixedForTesting({});
        m_env.reset();
    }

    // The save dialog proposes the start day in the backup folder, then the
    // name chosen last; ".bak" is appended to the chosen name. A final name
    // that exists is asked about first; the dialog never saw it.
    void manualBackup()
    {
        m_main->invoke(QStringLiteral("数据备份"));
        QCOMPARE(m_dialogs->fileRequests.size(), 1); // cancelled: nothing more
        QCOMPARE(m_dialogs->fileRequests[0].directory, backupDir());
        QCOMPARE(m_dialogs->fileRequests[0].fileName, QStringLiteral("2026-12-09"));
        QVERIFY(m_dialogs->fileRequests[0].filter.contains(QStringLiteral("*.BAK")));
        QVERIFY(m_dialogs->fileRequests[0].filter.contains(QStringLiteral("*.bak")));
        // The dialog does not ask about the name chosen: ".bak" is appended
        // to it, and the name written is asked about instead.
        QVERIFY(!m_dialogs->fileRequests[0].confirmOverwrite);
        QVERIFY(m_dialogs->messages.isEmpty());

        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("usb"))));
        const QString chosen = m_env->path(QStringLiteral("usb/周末"));
        m_dialogs->files = {chosen};
        m_main->invoke(QStringLiteral("数据备份"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("备份数据成功！")});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("提示！"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Information);
        QCOMPARE(TestEnv::contents(chosen + QStringLiteral(".bak")), TestEnv::contents());

        // Again: the last name is proposed, and replacing it is asked about.
        TestEnv::addShopRows(QStringLiteral("B"), 2);
        const QByteArray first = contentOf(chosen + QStringLiteral(".bak"));
        m_dialogs->clear();
        m_dialogs->files = {chosen};
        m_dialogs->answers = {ui::Answer::Cancel};
        m_main->invoke(QStringLiteral("数据备份"));
        QCOMPARE(m_dialogs->fileRequests[0].directory, m_env->path(QStringLiteral("usb")));
        QCOMPARE(m_dialogs->fileRequests[0].fileName, QStringLiteral("周末"));
        QCOMPARE(m_dialogs->texts().size(), 1);
        QVERIFY(m_dialogs->lastText().contains(QStringLiteral("周末.bak")));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Question);
        QCOMPARE(contentOf(chosen + QStringLiteral(".bak")), first);
        m_dialogs->clear();
        m_dialogs->files = {chosen};
        m_main->invoke(QStringLiteral("数据备份"));
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("备份数据成功！"));
        QCOMPARE(TestEnv::contents(chosen + QStringLiteral(".bak")), TestEnv::contents());

        // An existing ".bak" chosen: a second ".bak" is appended, the chosen
        // file stays as it was.
        writeFile(m_env->path(QStringLiteral("usb/old.bak")), "old");
        m_dialogs->clear();
        m_dialogs->files = {m_env->path(QStringLiteral("usb/old.bak"))};
        m_main->invoke(QStringLiteral("数据备份"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("备份数据成功！")});
        QCOMPARE(contentOf(m_env->path(QStringLiteral("usb/old.bak"))), QByteArray("old"));
        QVERIFY(QFile::exists(m_env->path(QStringLiteral("usb/old.bak.bak"))));

        // A folder that does not exist.
        m_dialogs->clear();
        m_dialogs->files = {m_env->path(QStringLiteral("gone/x"))};
        m_main->invoke(QStringLiteral("数据备份"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("备份数据失败，请重试！!")});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("错误！"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(!QFile::exists(m_env->path(QStringLiteral("gone"))));
    }

    // Every confirmed exit writes backup/yyyy-mm-dd.bak, then offers the
    // manual backup; two exits on one day leave the second state.
    void exitBacksUpTheDay()
    {
        m_dialogs->answers = {ui::Answer::Cancel};
        QVERIFY(!m_main->close());
        QVERIFY(!QFile::exists(dayBackup()));

        m_dialogs->clear();
        closeWith({ui::Answer::Cancel});
        QCOMPARE(m_dialogs->texts().size(), 2);
        QCOMPARE(m_dialogs->messages[1].text,
                 QStringLiteral("退出系统前软件已经自动进行数据备份！，备份文件名称为当前日期，备份文件存放地址为软件安装目录下的“backup”文件夹下。"
                                "您还需要再次手动备份，以便保留备份文件副本吗？点击“确定”再次进行备份，点击“取消”不再次备份！"));
        QCOMPARE(m_dialogs->messages[1].caption, QStringLiteral("提示"));
        QCOMPARE(m_dialogs->messages[1].buttons, ui::Buttons::OkCancel);
        QVERIFY(m_dialogs->fileRequests.isEmpty());
        const QStringList firstExit = TestEnv::contents();
        QCOMPARE(TestEnv::contents(dayBackup()), firstExit);

        // The next run, same day: OK to the question takes the manual backup.
        start();
        TestEnv::addShopRows(QStringLiteral("B"), 3);
        m_dialogs->clear();
        m_dialogs->files = {m_env->path(QStringLiteral("copy"))};
        closeWith({ui::Answer::Ok});
        QCOMPARE(m_dialogs->fileRequests.size(), 1);
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("备份数据成功！"));
        QCOMPARE(TestEnv::contents(dayBackup()), TestEnv::contents());
        QVERIFY(TestEnv::contents(dayBackup()) != firstExit);
        QCOMPARE(TestEnv::contents(m_env->path(QStringLiteral("copy.bak"))), TestEnv::contents());
        QCOMPARE(filesIn(backupDir()), QStringList{QStringLiteral("2026-12-09.bak")});
    }

    // OK to the follow-up question does nothing for an operator without
    // flag 3; a missing backup folder is reported, not made, and the
    // program still ends.
    void exitWithoutFlagOrFolder()
    {
        start(QStringLiteral("0002"));
        OperatorRecord noBackup;
        noBackup.flags.fill(true);
        noBackup.flags[2] = false;
        m_main->applyPermissions(noBackup);
        m_dialogs->clear();
        closeWith({ui::Answer::Ok});
        QCOMPARE(m_dialogs->texts().size(), 2);
        QVERIFY(m_dialogs->fileRequests.isEmpty());
        QVERIFY(QFile::exists(dayBackup()));

        start();
        QVERIFY(QDir(backupDir()).removeRecursively());
        m_dialogs->clear();
        closeWith({});
        QCOMPARE(m_dialogs->texts(), (QStringList{QStringLiteral("确实要退出本系统吗？"), QStringLiteral("备份数据失败，请重试！")}));
        QCOMPARE(m_dialogs->messages[1].caption, QStringLiteral("错误"));
        QCOMPARE(m_dialogs->messages[1].icon, ui::Icon::Error);
        QVERIFY(!QFile::exists(backupDir()));
    }

    // Backed up by hand and at exit while running, changed, restored: the
    // next start shows exactly the backed-up rows. The restore ends the run
    // at once, without the close question or a backup, after saving the
    // database it replaced.
    void restoreBringsBackTheBackup()
    {
        const QString manual = m_env->path(QStringLiteral("manual"));
        m_dialogs->files = {manual};
        m_main->invoke(QStringLiteral("数据备份"));
        const QStringList backedUp = TestEnv::contents();
        QCOMPARE(TestEnv::contents(manual + QStringLiteral(".bak")), backedUp);
        TestEnv::addShopRows(QStringLiteral("B"), 50);
        TestEnv::exec(QStringLiteral("UPDATE \"卡信息\" SET \"金额\" = 0"));
        m_dialogs->clear();
        closeWith({ui::Answer::Cancel});
        const QStringList atExit = TestEnv::contents();

        start();
        TestEnv::addShopRows(QStringLiteral("C"), 5);
        const QStringList beforeRestore = TestEnv::contents();
        const QByteArray exitBackup = contentOf(dayBackup());

        // Cancel at the question, then at the file dialog: nothing happens.
        m_dialogs->clear();
        m_dialogs->answers = {ui::Answer::Cancel};
        m_main->invoke(QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("数据库恢复将要覆盖原来数据库中所有的数据，继续吗？")});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Question);
        QVERIFY(m_dialogs->fileRequests.isEmpty());
        m_main->invoke(QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->fileRequests.size(), 1);
        QCOMPARE(m_dialogs->fileRequests[0].directory, backupDir());
        QCOMPARE(TestEnv::contents(), beforeRestore);

        QSignalSpy ended(m_main.get(), &TMAIN::endedAtOnce);
        m_dialogs->clear();
        m_dialogs->files = {manual + QStringLiteral(".bak")};
        m_main->invoke(QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->texts(), (QStringList{QStringLiteral("数据库恢复将要覆盖原来数据库中所有的数据，继续吗？"),
                                                  QStringLiteral("恢复数据成功！请重新打开软件使用！")}));
        QCOMPARE(m_dialogs->messages[1].caption, QStringLiteral("提示"));
        QCOMPARE(m_dialogs->messages[1].icon, ui::Icon::Information);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!m_main->isVisible());
        QVERIFY(!Database::isOpen());
        // Ending the run: no question, no backup.
        m_dialogs->clear();
        QVERIFY(m_main->close());
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(contentOf(dayBackup()), exitBackup);
        // What was replaced is kept beside the backups.
        QCOMPARE(TestEnv::contents(backupDir() + QStringLiteral("/2026-12-09_21-30-00_恢复前.bak")), beforeRestore);

        start();
        QCOMPARE(TestEnv::contents(), backedUp);

        // The backup made at exit restores the state of that exit.
        m_dialogs->clear();
        m_dialogs->files = {dayBackup()};
        m_main->invoke(QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("恢复数据成功！请重新打开软件使用！"));
        start();
        QCOMPARE(TestEnv::contents(), atExit);
    }

    // A file that is not a backup of this system, or a database that cannot
    // be replaced: the message, and the program goes on with its data, its
    // open lists read again.
    void failedRestoreKeepsTheProgramRunning()
    {
        const QString backupFile = m_env->path(QStringLiteral("good.bak"));
        m_dialogs->files = {m_env->path(QStringLiteral("good"))};
        m_main->invoke(QStringLiteral("数据备份"));
        TestEnv::addShopRows(QStringLiteral("B"), 5);
        const QStringList current = TestEnv::contents();
        m_main->invoke(QStringLiteral("新增储值卡")); // a window over the card list
        QVERIFY(m_dm->ADOQuery5->isOpen());
        const int listed = m_dm->ADOQuery5->rowCount();
        QCOMPARE(listed, 305);

        writeFile(m_env->path(QStringLiteral("notes.txt")), "hello");
        // A backup of a later version of the program.
        const QString newer = m_env->path(QStringLiteral("newer.bak"));
        QVERIFY(QFile::copy(backupFile, newer));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(newer);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        QSignalSpy ended(m_main.get(), &TMAIN::endedAtOnce);
        // The message, and on a second line why.
        const QList<std::pair<QString, QString>> refused{
            {m_env->path(QStringLiteral("notes.txt")),
             QStringLiteral("“%1”不是数据库文件").arg(m_env->path(QStringLiteral("notes.txt")))},
            {m_env->path(QStringLiteral("database")),
             QStringLiteral("“%1”不是数据库文件").arg(m_env->path(QStringLiteral("database")))},
            {newer, QStringLiteral("数据库由较新版本的程序建立（版本 99），本程序不能使用它")},
        };
        for (const auto &[source, why] : refused) {
            m_dialogs->clear();
            m_dialogs->files = {source};
            m_main->invoke(QStringLiteral("数据恢复"));
            QCOMPARE(m_dialogs->lastText(), QStringLiteral("恢复数据失败，请重试！!\n") + why);
            QCOMPARE(m_dialogs->messages.back().caption, QStringLiteral("错误"));
            QCOMPARE(m_dialogs->messages.back().icon, ui::Icon::Error);
        }
        QVERIFY(filesIn(backupDir()).isEmpty()); // refused before anything was saved
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::contents(), current);

        backup::setRenameHookForTesting([](const QString &, const QString &to) { return !to.endsWith(QStringLiteral(".mdb")); });
        m_dialogs->clear();
        m_dialogs->files = {backupFile};
        m_main->invoke(QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->lastText(),
                 QStringLiteral("恢复数据失败，请重试！!\n无法替换数据库文件“%1”").arg(AppPaths::databaseFile()));
        QCOMPARE(ended.size(), 0);
        QVERIFY(m_main->isVisible());
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::contents(), current);
        QVERIFY(m_dm->ADOQuery5->isOpen());
        QCOMPARE(m_dm->ADOQuery5->rowCount(), listed);
        QCOMPARE(m_dm->ADOQuery5->text(listed - 1, 0), QStringLiteral("B4"));

        // Without the backup folder the current data cannot be saved first:
        // nothing is replaced.
        backup::setRenameHookForTesting({});
        QVERIFY(QDir(backupDir()).removeRecursively());
        m_dialogs->clear();
        m_dialogs->files = {backupFile};
        m_main->invoke(QStringLiteral("数据恢复"));
        QVERIFY(m_dialogs->lastText().startsWith(QStringLiteral("无法先把当前数据保存到“backup”文件夹，数据没有恢复！")));
        QCOMPARE(TestEnv::contents(), current);
        QCOMPARE(ended.size(), 0);
    }

    // A restore that takes a while shows its progress with a cancel
    // button; cancelled, it changes nothing and says so. Not cancelled, it
    // goes through.
    void restoreShowsProgressAndCancels()
    {
        const QString backupFile = m_env->path(QStringLiteral("good.bak"));
        m_dialogs->files = {m_env->path(QStringLiteral("good"))};
        m_main->invoke(QStringLiteral("数据备份"));
        const QStringList backedUp = TestEnv::contents();
        TestEnv::addShopRows(QStringLiteral("B"), 5);
        const QStringList current = TestEnv::contents();
        DelayedProgress::showAtOnceForTesting(true);

        QSignalSpy ended(m_main.get(), &TMAIN::endedAtOnce);
        m_dialogs->clear();
        m_dialogs->files = {backupFile};
        m_dialogs->cancelProgressAt = 400;
        m_main->invoke(QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->progressShown.size(), 1);
        QCOMPARE(m_dialogs->progressShown[0].caption, QStringLiteral("数据恢复"));
        QCOMPARE(m_dialogs->progressShown[0].text, QStringLiteral("正在恢复数据……"));
        QVERIFY(m_dialogs->progressValues.last() >= 400);
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("数据恢复已取消，原来的数据没有改动。"));
        QCOMPARE(m_dialogs->messages.back().icon, ui::Icon::Information);
        QCOMPARE(ended.size(), 0);
        QVERIFY(Database::isOpen());
        QCOMPARE(TestEnv::contents(), current);
        QVERIFY(filesIn(backupDir()).isEmpty());
        QCOMPARE(filesIn(m_env->path(QStringLiteral("database"))), QStringList{QStringLiteral("database.mdb")});

        m_dialogs->clear();
        m_dialogs->files = {backupFile};
        m_main->invoke(QStringLiteral("数据恢复"));
        DelayedProgress::showAtOnceForTesting(false);
        QCOMPARE(m_dialogs->progressShown.size(), 1);
        QCOMPARE(m_dialogs->progressShown[0].total, qint64(1000));
        QCOMPARE(m_dialogs->progressValues.last(), qint64(1000));
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("恢复数据成功！请重新打开软件使用！"));
        start();
        QCOMPARE(TestEnv::contents(), backedUp);
    }

    // What a backup or restore killed half-way left behind goes at the next
    // start: the hidden copy in the backup folder, the working files beside
    // the database; nothing else there.
    void startRemovesLeftovers()
    {
        const QString mark = QStringLiteral("fedcba9876543210fedcba9876543210");
        const QString copy = backupDir() + QStringLiteral("/.vadazored-copy-") + mark;
        const QString restore = m_env->path(QStringLiteral("database/.vadazored-restore-")) + mark;
        writeFile(copy, "half a copy");
        writeFile(restore, "half a database");
        writeFile(restore + QStringLiteral(".source"), "the chosen file");
        writeFile(backupDir() + QStringLiteral("/2026-12-08.bak"), "yesterday");
        writeFile(m_env->path(QStringLiteral("database/notes.txt")), "notes");
        start();
        QCOMPARE(filesIn(backupDir()), QStringList{QStringLiteral("2026-12-08.bak")});
        QCOMPARE(filesIn(m_env->path(QStringLiteral("database"))),
                 (QStringList{QStringLiteral("database.mdb"), QStringLiteral("notes.txt")}));
    }

    // Only "0001" may initialise; afterwards the next start offers only
    // "0001" and the other tables are empty.
    void initialisation()
    {
        QSignalSpy ended(m_main.get(), &TMAIN::endedAtOnce);
        const QStringList before = TestEnv::contents();
        for (const QString &id : {QStringLiteral("0002"), QStringLiteral("0001 "), QStringLiteral("A-op")}) {
            Session::logIn(id, QString());
            m_dialogs->clear();
            m_main->invoke(QStringLiteral("数据初始化"));
            QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("对不起，只有系统管理员有数据初始化的权限！")});
            QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("提示"));
            QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        }
        Session::logIn(QStringLiteral("0001"), QString());
        m_dialogs->clear();
        m_dialogs->answers = {ui::Answer::Cancel};
        m_main->invoke(QStringLiteral("数据初始化"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("只有系统管理员有数据初始化的权限，确实进行数据初始化？如果进行本项操作，将要清空数据库中的全部内容！该操作不可恢复！")});
        QCOMPARE(m_dialogs->messages[0].caption, QStringLiteral("数据初始化"));
        QCOMPARE(TestEnv::contents(), before);

        // A statement that fails: the database error, nothing changed, the
        // program goes on.
        TestEnv::exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON \"流水\" BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        m_dialogs->clear();
        m_main->invoke(QStringLiteral("数据初始化"));
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("kept."));
        QCOMPARE(m_dialogs->messages.back().caption, QStringLiteral("vadazored"));
        QCOMPARE(TestEnv::count(schema::kCards), 300);
        QCOMPARE(ended.size(), 0);
        TestEnv::exec(QStringLiteral("DROP TRIGGER keep"));

        m_dialogs->clear();
        m_main->invoke(QStringLiteral("数据初始化"));
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("数据初始化成功！请重新打开软件使用！"));
        QCOMPARE(m_dialogs->messages.back().icon, ui::Icon::Information);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!m_main->isVisible());
        m_dialogs->clear();
        QVERIFY(m_main->close());
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(!QFile::exists(dayBackup()));

        start();
        const auto operators = OperatorStore::all();
        QCOMPARE(operators->size(), 1);
        QCOMPARE(operators->first().id, QStringLiteral("0001"));
        QCOMPARE(operators->first().password, QString());
        for (const QString &table : {schema::kCards, schema::kJournal, schema::kCollections})
            QCOMPARE(TestEnv::count(table), 0);
    }
};

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
