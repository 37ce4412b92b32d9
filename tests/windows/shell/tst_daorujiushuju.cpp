#include "app/childwindows.h"
#include "app/commandtable.h"
#include "base/clock.h"
#include "base/session.h"
#include "db/schema.h"
#include "domain/oldimport/olddataimport.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"
#include "windows/shell/daorujiushujufrm.h"
#include "windows/shell/mainfrm.h"

#include "support/controls.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VADAZORED_TEST_DATA "/jet/") + name;
}

} // namespace

class TestDaorujiushuju : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<ChildWindows> m_windows;

    static QString report(QWidget *window) { return ctl<QPlainTextEdit>(window, "Memo1")->toPlainText(); }

    Tdaorujiushuju *openWindow(TMAIN &main)
    {
        main.invoke(QStringLiteral("导入旧版数据"));
        for (QMdiSubWindow *sub : main.workArea()->subWindowList()) {
            if (sub->windowTitle() == QStringLiteral("导入旧版数据"))
                return qobject_cast<Tdaorujiushuju *>(sub->widget());
        }
        return nullptr;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("backup"))));
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(14, 30, 5)));
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_dm = std::make_unique<TDM1>();
        m_windows = std::make_unique<ChildWindows>(*m_dm);
        Session::logIn(QStringLiteral("0001"), QString());
    }
    void cleanup()
    {
        m_windows.reset();
        m_dm.reset();
        m_dialogs.reset();
        Clock::setFixedForTesting({});
        m_env.reset();
    }

    // The administrator chooses the file in the dialog that opens with the
    // window, watches the progress, gets the report and prints it; the card
    // list of an open window shows the imported cards.
    void administratorImportsAndPrints()
    {
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.show();
        main.openChild(QStringLiteral("新增储值卡"));
        QCOMPARE(m_dm->ADOQuery5->rowCount(), 0);

        m_dialogs->files << fixture(QStringLiteral("small.mdb"));
        Tdaorujiushuju *window = openWindow(main);
        QVERIFY(window);
        QCOMPARE(m_dialogs->fileRequests.size(), 1);
        QCOMPARE(m_dialogs->fileRequests[0].caption, QStringLiteral("导入旧版数据"));
        QCOMPARE(m_dialogs->fileRequests[0].filter, Tdaorujiushuju::kFileFilter);
        QCOMPARE(m_dialogs->texts(), QStringList{Tdaorujiushuju::kImported});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Information);
        // One display while the file is read and checked, one while the
        // rows are written, each to its end.
        QCOMPARE(m_dialogs->progressShown.size(), 2);
        QCOMPARE(m_dialogs->progressShown[0].text, QStringLiteral("正在读取和检查旧版数据……"));
        QCOMPARE(m_dialogs->progressShown[1].text, QStringLiteral("正在写入数据库……"));
        QCOMPARE(m_dialogs->progressValues.count(1000), 2);
        QCOMPARE(m_dialogs->progressValues.last(), 1000);

        QVERIFY2(report(window).contains(QStringLiteral("    卡信息（储值卡）\t30\t30")), qPrintable(report(window)));
        QVERIFY(report(window).endsWith(QStringLiteral("结论：导入完成。导入前后记录数和金额合计一致，账目相符。")));
        QCOMPARE(TestEnv::count(schema::kCards), 30);
        QCOMPARE(m_dm->ADOQuery5->rowCount(), 30);

        QTest::mouseClick(ctl<QPushButton>(window, "BitBtn2"), Qt::LeftButton);
        QCOMPARE(m_dialogs->printed.size(), 1);
        QVERIFY(m_dialogs->printed[0].preview);
        QCOMPARE(m_dialogs->printed[0].title, QStringLiteral("导入旧版数据"));
        QVERIFY(m_dialogs->printed[0].document.texts.contains(QStringLiteral("10003341.7543")));

        // Chosen again: the same window, which asks for a file only when told.
        main.invoke(QStringLiteral("导入旧版数据"));
        QCOMPARE(m_dialogs->fileRequests.size(), 1);
    }

    // A database with bookings: the question comes before anything is
    // replaced; Cancel leaves everything, OK saves a copy first. A cancel
    // on the progress display leaves the database as it was.
    void replacementAndCancel()
    {
        TestEnv::addCard(QStringLiteral("X1"), QStringLiteral("5"));
        const QStringList before = TestEnv::contents();
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();

        m_dialogs->files << QString(); // the dialog cancelled
        Tdaorujiushuju *window = openWindow(main);
        QVERIFY(window);
        QVERIFY(m_dialogs->messages.isEmpty());

        m_dialogs->files << fixture(QStringLiteral("small.mdb"));
        m_dialogs->answers << ui::Answer::Cancel;
        QTest::mouseClick(ctl<QPushButton>(window, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(m_dialogs->texts(), (QStringList{OldDataImport::kReplaceQuestion,
                                                  Tdaorujiushuju::kNotImported.arg(OldDataImport::kHoldsBookings)}));
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Question);
        QCOMPARE(m_dialogs->messages[1].icon, ui::Icon::Error);
        QCOMPARE(TestEnv::contents(), before);
        QVERIFY(QDir(m_env->path(QStringLiteral("backup"))).isEmpty());

        m_dialogs->clear();
        m_dialogs->files << fixture(QStringLiteral("small.mdb"));
        m_dialogs->answers << ui::Answer::Ok;
        // Cancelled once the rows are being written.
        m_dialogs->onProgress = [this](qint64) {
            if (m_dialogs->progressShown.size() == 2)
                m_dialogs->cancelProgressAt = 0;
        };
        QTest::mouseClick(ctl<QPushButton>(window, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(m_dialogs->texts(), (QStringList{OldDataImport::kReplaceQuestion, Tdaorujiushuju::kCancelled}));
        QCOMPARE(TestEnv::contents(), before);
        QVERIFY(report(window).contains(QStringLiteral("导入已取消")));

        m_dialogs->clear();
        m_dialogs->onProgress = nullptr;
        m_dialogs->cancelProgressAt = -1;
        m_dialogs->files << fixture(QStringLiteral("small-double.mdb"));
        m_dialogs->answers << ui::Answer::Ok;
        QTest::mouseClick(ctl<QPushButton>(window, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(m_dialogs->texts(), (QStringList{OldDataImport::kReplaceQuestion, Tdaorujiushuju::kImported}));
        QCOMPARE(TestEnv::count(schema::kCards), 30);
        const QString saved = m_env->path(QStringLiteral("backup/2026-12-09_14-30-05_导入前_2.bak"));
        QVERIFY2(report(window).contains(QStringLiteral("替换前的数据保存在：") + QDir::toNativeSeparators(saved)),
                 qPrintable(report(window)));
        QCOMPARE(TestEnv::contents(saved), before);
    }

    void otherOperatorsAreRefused()
    {
        Session::logIn(QStringLiteral("0002"), QString());
        TMAIN main(commandtable::table(), *m_windows);
        QVERIFY(main.prepare());
        main.ensureInterface();
        main.invoke(QStringLiteral("导入旧版数据"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("对不起，只有系统管理员有导入旧版数据的权限！")});
        QCOMPARE(m_dialogs->messages[0].icon, ui::Icon::Error);
        QVERIFY(main.workArea()->subWindowList().isEmpty());
        QVERIFY(m_dialogs->fileRequests.isEmpty());
    }
};

QTEST_MAIN(TestDaorujiushuju)
#include "tst_daorujiushuju.moc"
