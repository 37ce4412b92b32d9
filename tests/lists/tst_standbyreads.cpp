// A primary server and a synchronous standby: with 读取=standby the reading
// connections (sorted lists, finds, exports, the collections report, the
// ledger check) read the standby, the saves and what a save needs go to the
// primary. The standby may lag a moment behind the primary (its log is on
// disk when a commit returns, applied a moment later), unless commits wait
// until the standby has applied them (synchronous_commit=remote_apply).
//
// To show which server a read went to, the standby's replay is paused: what
// is booked then is on the primary only.

#include "base/clock.h"
#include "base/textcodec.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/readingconnection.h"
#include "domain/ledger/ledgercheck.h"
#include "lists/cardlists.h"
#include "lists/collectionsreport.h"
#include "lists/dm1frm.h"
#include "lists/listexporting.h"
#include "lists/sqllistmodel.h"

#include "support/listtexts.h"
#include "support/pgpair.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kMostWaitMs = 120'000;
constexpr int kNameColumn = 1; // 姓名 in the card list

} // namespace

class TestStandbyReads : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PgPair> m_pair;
    QString m_database;
    int m_made = 0;

    DatabaseSettings settings(bool readFromStandby) const
    {
        DatabaseSettings s;
        s.engine = DatabaseSettings::Engine::PostgreSQL;
        s.parameters = DatabaseSettings::parseConnectionString(m_pair->both() + QStringLiteral(" dbname=") + m_database)
                           .value();
        s.reading = readFromStandby ? DatabaseSettings::Reading::Standby : DatabaseSettings::Reading::Primary;
        return s;
    }
    // Waits until the standby has applied everything the primary wrote.
    void standbyCaughtUp() const
    {
        const QString written = PgPair::scalar(m_pair->primary(), QStringLiteral("SELECT pg_current_wal_lsn()"));
        QTRY_COMPARE_WITH_TIMEOUT(PgPair::scalar(m_pair->standby(),
                                                 QStringLiteral("SELECT pg_last_wal_replay_lsn() >= '%1'").arg(written)),
                                  QStringLiteral("true"), kMostWaitMs);
    }
    void setReplay(bool paused) const
    {
        PgPair::scalar(m_pair->standby(),
                       paused ? QStringLiteral("SELECT pg_wal_replay_pause()") : QStringLiteral("SELECT pg_wal_replay_resume()"));
        QTRY_COMPARE_WITH_TIMEOUT(PgPair::scalar(m_pair->standby(), QStringLiteral("SELECT pg_get_wal_replay_pause_state()")),
                                  paused ? QStringLiteral("paused") : QStringLiteral("not paused"), kMostWaitMs);
    }
    // The card list sorted by name, read where the reading connections go.
    static QStringList cardsByName()
    {
        TDM1 dm;
        SqlListModel *list = dm.ADOQuery5;
        if (!list->open(cardlists::all()).ok() || !list->setSortKeys({{kNameColumn, Qt::AscendingOrder}}).ok())
            return {QStringLiteral("the list did not open")};
        return listtexts::column(*list, 0);
    }

private slots:
    void initTestCase()
    {
        if (!PgPair::installed())
            QSKIP("PostgreSQL is not installed (apt-get install postgresql)");
        m_pair = std::make_unique<PgPair>();
        QVERIFY2(m_pair->ok(), qPrintable(m_pair->error()));
        QVERIFY(m_pair->synchronous());
    }
    void init()
    {
        m_database = QStringLiteral("vadazored_standby_%1").arg(++m_made);
        QString error;
        PgPair::scalar(m_pair->primary(),
                       QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(m_database), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(14, 30, 5)));
    }
    void cleanup()
    {
        Database::close();
        Clock::setFixedForTesting({});
        if (m_pair && m_pair->ok()) {
            setReplay(false);
            PgPair::scalar(m_pair->primary(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        }
    }
    void cleanupTestCase() { m_pair.reset(); }

    // Every reading connection goes to the standby when asked, to the
    // primary otherwise; the program's own connection always saves on the
    // primary. What they read is the same once the standby has caught up.
    void readsGoWhereTheSettingsSay_data()
    {
        QTest::addColumn<bool>("readFromStandby");
        QTest::newRow("读取=standby") << true;
        QTest::newRow("读取=primary") << false;
    }
    void readsGoWhereTheSettingsSay()
    {
        QFETCH(bool, readFromStandby);
        TestEnv env(false);
        QVERIFY(Database::open(settings(readFromStandby)).ok());
        QVERIFY(!dialect::onStandby(Database::connection()));
        TestEnv::addCard(QStringLiteral("1001"), QStringLiteral("100"), QStringLiteral("王芳"));
        TestEnv::addCard(QStringLiteral("1002"), QStringLiteral("37.5"), QStringLiteral("李明"));
        TestEnv::addCard(QStringLiteral("1003"), QStringLiteral("-12"), QStringLiteral("安然"));
        TestEnv::exec(QStringLiteral(R"(INSERT INTO "收款记录" ("备注", "金额", "日期", "时间", "类别", "经手人")
                                        VALUES ('', 900000, '2026-12-09', '14:30:05', '新卡充值', '0001'))"));
        standbyCaughtUp();

        auto reading = ReadingConnection::open(ReadingConnection::programTarget());
        QVERIFY2(reading.ok(), qPrintable(reading.errorText()));
        QCOMPARE(reading.value()->onStandby(), readFromStandby);
        reading.value().reset();

        // A text sort (pinyin), a find, an export, the collections report,
        // the ledger check.
        QCOMPARE(cardsByName(), (QStringList{"1003", "1002", "1001"}));
        TDM1 dm;
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        QVERIFY(list->setSortKeys({{kNameColumn, Qt::DescendingOrder}}).ok());
        const SqlListModel::FindRequest request{QStringLiteral("李"), -1, SqlListModel::Match::Anywhere,
                                                SqlListModel::Direction::Down, false};
        QCOMPARE(list->find(request, -1).value().value_or(-1), 1);
        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("cards.csv"));
        const auto exported = listexporting::exportList(*list, csv, listexport::Format::Csv);
        QVERIFY2(exported.ok(), qPrintable(exported.errorText()));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = textcodec::decode(file.readAll(), textcodec::Encoding::Gbk);
        QVERIFY(text.indexOf(QStringLiteral("王芳")) < text.indexOf(QStringLiteral("李明")));
        QVERIFY(text.indexOf(QStringLiteral("李明")) < text.indexOf(QStringLiteral("安然")));
        const auto collected = collections::read(collections::everything());
        QVERIFY2(collected.ok(), qPrintable(collected.errorText()));
        QCOMPARE(collected.value()->grandTotal.value().toString(), QStringLiteral("90"));

        const auto checked = LedgerCheck::run(LedgerCheck::Source::Reading);
        QVERIFY2(checked.ok(), qPrintable(checked.errorText()));
        QCOMPARE(checked->cardCount, qint64(3));
        QCOMPARE(checked->totalBalance.toString(), QStringLiteral("125.5"));
        QCOMPARE(checked->databasePath.contains(QStringLiteral("备用服务器")), readFromStandby);
    }

    // With the standby's replay paused, what is booked now is on the
    // primary only: the sorted list, a find, an export, the collections
    // report and the ledger check read on the standby do not show it yet
    // (reading on the primary they do); once the standby has applied it,
    // they do.
    void aReadOnTheStandbyMayLag_data()
    {
        QTest::addColumn<bool>("readFromStandby");
        QTest::newRow("读取=standby") << true;
        QTest::newRow("读取=primary") << false;
    }
    void aReadOnTheStandbyMayLag()
    {
        QFETCH(bool, readFromStandby);
        TestEnv env(false);
        QVERIFY(Database::open(settings(readFromStandby)).ok());
        TestEnv::addCard(QStringLiteral("1001"), QStringLiteral("100"), QStringLiteral("王芳"));
        TestEnv::addCard(QStringLiteral("1002"), QStringLiteral("37.5"), QStringLiteral("李明"));
        standbyCaughtUp();
        setReplay(true);

        TestEnv::addCard(QStringLiteral("1003"), QStringLiteral("-12"), QStringLiteral("安然"));
        TestEnv::exec(QStringLiteral(R"(INSERT INTO "收款记录" ("备注", "金额", "日期", "时间", "类别", "经手人")
                                        VALUES ('', 900000, '2026-12-09', '14:30:05', '新卡充值', '0001'))"));
        QVERIFY(CardStore::find(QStringLiteral("1003")).value().has_value()); // the saves' server has it
        const bool lags = readFromStandby;
        const QStringList all{"1003", "1002", "1001"};
        QCOMPARE(cardsByName(), lags ? all.mid(1) : all);

        TDM1 dm;
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        QVERIFY(list->setSortKeys({{kNameColumn, Qt::DescendingOrder}}).ok());
        const SqlListModel::FindRequest request{QStringLiteral("安然"), -1, SqlListModel::Match::Anywhere,
                                                SqlListModel::Direction::Down, false};
        QCOMPARE(list->find(request, -1).value().value_or(-1), lags ? -1 : 2);
        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("cards.csv"));
        QVERIFY(listexporting::exportList(*list, csv, listexport::Format::Csv).ok());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(textcodec::decode(file.readAll(), textcodec::Encoding::Gbk).contains(QStringLiteral("安然")), !lags);
        const auto collected = collections::read(collections::everything());
        QVERIFY2(collected.ok(), qPrintable(collected.errorText()));
        QCOMPARE(collected.value()->grandTotal.has_value(), !lags);
        QCOMPARE(LedgerCheck::run(LedgerCheck::Source::Reading)->cardCount, qint64(lags ? 2 : 3));
        QCOMPARE(LedgerCheck::run(LedgerCheck::Source::Program)->cardCount, qint64(3));

        setReplay(false);
        standbyCaughtUp();
        QCOMPARE(cardsByName(), all);
        QCOMPARE(collections::read(collections::everything()).value()->grandTotal.value().toString(), QStringLiteral("90"));
    }

    // synchronous_commit=remote_apply: a commit returns once the standby has
    // applied it, so a read on the standby right after a save shows it.
    void remoteApplyShowsEverySaveAtOnce()
    {
        QString error;
        PgPair::scalar(m_pair->primary() + QStringLiteral(" dbname=") + m_database,
                       QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = remote_apply").arg(m_database), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        TestEnv env(false);
        QVERIFY(Database::open(settings(true)).ok());
        QCOMPARE(TestEnv::scalar(QStringLiteral("SHOW synchronous_commit")).toString(), QStringLiteral("remote_apply"));
        QStringList expected;
        for (const auto &[number, name] : {std::pair{"1001", "王芳"}, {"1002", "李明"}, {"1003", "安然"}}) {
            TestEnv::addCard(QString::fromUtf8(number), QStringLiteral("1"), QString::fromUtf8(name));
            expected.prepend(QString::fromUtf8(number)); // each sorts before the ones already there
            QCOMPARE(cardsByName(), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestStandbyReads)
#include "tst_standbyreads.moc"
