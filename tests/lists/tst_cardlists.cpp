#include "db/database.h"
#include "db/dialect.h"
#include "db/schema.h"
#include "db/transaction.h"
#include "lists/cardlists.h"
#include "lists/dm1frm.h"
#include "lists/sqllistmodel.h"

#include "support/listtexts.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QTest>

namespace {

void addCards()
{
    TestEnv::addCard("1001", "37.5", "王小明", "", "男", "一车间", "");
    TestEnv::addCard("1002", "100", "李红", "", "女", "二车间", "50%折扣");
    TestEnv::addCard("1003", "-35.5", "王芳", "", "女", "一车间", "");
    TestEnv::addCard("1004", "0.05", QString(), "", "男", QString(), "a_b");
    TestEnv::addCard("2001", "12", "Wang", "", "男", "一车间", "");
    // A card whose name and organisation hold no value at all, as rows
    // written by other programs may.
    TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "姓名" = NULL, "使用单位" = NULL WHERE "卡号" = '1004')"));
}

} // namespace

class TestCardLists : public QObject {
    Q_OBJECT
private slots:
    // Every test once per engine.
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
    }

    void search_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("empty text lists all") << "姓名" << "" << QStringList{"1001", "1002", "1003", "1004", "2001"};
        QTest::newRow("sex") << "性别" << "男" << QStringList{"1001", "1004", "2001"};
        QTest::newRow("contains") << "姓名" << "王" << QStringList{"1001", "1003"};
        QTest::newRow("no match") << "姓名" << "赵" << QStringList{};
        QTest::newRow("percent is literal") << "备注" << "%" << QStringList{"1002"};
        QTest::newRow("underscore is literal") << "备注" << "_" << QStringList{"1004"};
        QTest::newRow("quote is a character") << "姓名" << "'" << QStringList{};
        QTest::newRow("text not trimmed") << "卡号" << " 1" << QStringList{};
        QTest::newRow("ascii case ignored") << "姓名" << "wang" << QStringList{"2001"};
        QTest::newRow("blanks around the column") << " 卡号 " << "100" << QStringList{"1001", "1002", "1003", "1004"};
        QTest::newRow("balance as shown") << "金额" << ".5" << QStringList{"1001", "1003"};
        QTest::newRow("negative balance") << "金额" << "-3" << QStringList{"1003"};
        QTest::newRow("small balance") << "金额" << "0.05" << QStringList{"1004"};
        QTest::newRow("whole balance") << "金额" << "100" << QStringList{"1002"};
    }
    void search()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        TestEnv env;
        TDM1 dm;
        addCards();
        SqlListModel *list = dm.ADOQuery5;
        const Status opened = list->open(cardlists::contains(field, text));
        QVERIFY2(opened.ok(), qPrintable(opened.errorText()));
        QCOMPARE(listtexts::column(*list, 0), numbers);
        QCOMPARE(list->footerText(1).toInt(), int(numbers.size() - numbers.contains("1004")));
    }

    void footers()
    {
        TestEnv env;
        TDM1 dm;
        addCards();
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        const QStringList footer{list->footerText(0), list->footerText(1), list->footerText(2),
                                 list->footerText(3), list->footerText(4), list->footerText(5)};
        // Names: four hold a value; balances 37.5 + 100 - 35.5 + 0.05 + 12.
        QCOMPARE(footer, (QStringList{"合计数量", "4", "", "合计金额", "114.05", ""}));
        QVERIFY(list->open(cardlists::contains("姓名", "赵")).ok());
        QCOMPARE(list->footerText(1), QStringLiteral("0"));
        QCOMPARE(list->footerText(4), QStringLiteral("0"));
    }

    void rejectedColumnLeavesTheListClosed_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("named");
        QTest::newRow("no such column") << "电话" << "电话";
        QTest::newRow("statement text") << "姓名 = '' OR 1=1 --" << "1=1";
        QTest::newRow("id is not a card column") << "id" << "id";
        QTest::newRow("password") << "密码" << "密码";
    }
    void rejectedColumnLeavesTheListClosed()
    {
        QFETCH(QString, field);
        QFETCH(QString, named);
        TestEnv env;
        TDM1 dm;
        addCards();
        TestEnv::exec(R"(UPDATE "卡信息" SET "密码" = 'x' WHERE "卡号" = '1001')");
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        const Status opened = list->open(cardlists::contains(field, "x"));
        QVERIFY(!opened.ok());
        QVERIFY2(opened.errorText().contains(named), qPrintable(opened.errorText()));
        QVERIFY(!list->isOpen());
        QCOMPARE(list->rowCount(), 0);
        // A refresh repeats the rejected statement until a search succeeds.
        QVERIFY(!list->rerun().ok());
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(list->open(cardlists::contains("卡号", "20")).ok());
        QCOMPARE(listtexts::column(*list, 0), QStringList{"2001"});
    }

    void rerunRepeatsTheLastStatementAndSort()
    {
        TestEnv env;
        TDM1 dm;
        addCards();
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::contains("性别", "女")).ok());
        QVERIFY(list->toggleSort(0, false).ok());
        QVERIFY(list->toggleSort(0, false).ok()); // reversed
        TestEnv::addCard("0999", "1", "新", "", "女");
        TestEnv::addCard("3000", "1", "新", "", "男");
        QVERIFY(list->rerun().ok());
        QCOMPARE(listtexts::column(*list, 0), (QStringList{"1003", "1002", "0999"}));
        QCOMPARE(list->footerText(4), QStringLiteral("65.5"));
    }

    void sortsByFurtherKeys()
    {
        TestEnv env;
        TDM1 dm;
        addCards();
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        QVERIFY(list->toggleSort(3, false).ok()); // 使用单位 ascending, in pinyin: 二 (er) before 一 (yi)
        QVERIFY(list->toggleSort(4, true).ok());  // then 金额 ascending
        QCOMPARE(listtexts::column(*list, 0), (QStringList{"1004", "1002", "1003", "2001", "1001"}));
        QVERIFY(list->toggleSort(4, true).ok()); // 金额 the other way, 使用单位 kept
        QCOMPARE(listtexts::column(*list, 0), (QStringList{"1004", "1002", "1001", "2001", "1003"}));
        QVERIFY(list->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'▲'));
        QVERIFY(list->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'▼'));
        QVERIFY(list->toggleSort(4, false).ok()); // a plain click: 金额 alone, reversed again
        QCOMPARE(list->sortKeys().size(), 1);
        QVERIFY(!list->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'▲'));
        // Money sorts by amount, not by its text.
        QCOMPARE(listtexts::column(*list, 4), (QStringList{"-35.5", "0.05", "12", "37.5", "100"}));
    }

    void find_data()
    {
        using M = SqlListModel;
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("match");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("found");
        const int any = int(M::Match::Anywhere), whole = int(M::Match::WholeField), begin = int(M::Match::FromBeginning);
        const int down = int(M::Direction::Down), up = int(M::Direction::Up), all = int(M::Direction::All);
        QTest::newRow("down, every column") << "车间" << -1 << any << down << false << 0 << 1;
        QTest::newRow("down, none left") << "李" << -1 << any << down << false << 1 << -1;
        QTest::newRow("up") << "王" << 1 << any << up << false << 4 << 2;
        QTest::newRow("all wraps round") << "李" << -1 << any << all << false << 3 << 1;
        QTest::newRow("whole field") << "王" << 1 << whole << all << false << 0 << -1;
        QTest::newRow("whole field matches") << "王芳" << 1 << whole << down << false << -1 << 2;
        QTest::newRow("from the beginning") << "小明" << 1 << begin << down << false << -1 << -1;
        QTest::newRow("shown balance") << "-35.5" << 4 << whole << down << false << -1 << 2;
        QTest::newRow("case ignored") << "WANG" << -1 << any << down << false << -1 << 4;
        QTest::newRow("case matched") << "WANG" << -1 << any << down << true << -1 << -1;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(int, match);
        QFETCH(int, direction);
        QFETCH(bool, caseSensitive);
        QFETCH(int, from);
        QFETCH(int, found);
        TestEnv env;
        TDM1 dm;
        addCards();
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        SqlListModel::FindRequest r{text, column, SqlListModel::Match(match), SqlListModel::Direction(direction),
                                    caseSensitive};
        QCOMPARE(list->find(r, from).value().value_or(-1), found);
    }

    void rowIdsFollowTheOrder()
    {
        TestEnv env;
        TDM1 dm;
        addCards();
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::contains("使用单位", "一")).ok()); // 1001 1003 2001
        const qint64 id = list->rowId(2);
        QCOMPARE(list->rowOfId(id), 2);
        QCOMPARE(list->rowOfId(list->rowId(0)), 0);
        QVERIFY(list->toggleSort(4, false).ok()); // 1003 2001 1001
        QCOMPARE(list->rowOfId(id), 1);
        QCOMPARE(list->rowId(5), -1);
        const qint64 unlisted = TestEnv::scalar(R"(SELECT "id" FROM "卡信息" WHERE "卡号" = '1002')").toLongLong();
        QCOMPARE(list->rowOfId(unlisted), -1);
        QVERIFY(list->setSortKeys({}).ok());
        QCOMPARE(list->rowOfId(unlisted), -1);
    }

    void findFollowsTheSortedOrder()
    {
        TestEnv env;
        TDM1 dm;
        addCards();
        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        QVERIFY(list->toggleSort(4, false).ok());
        QVERIFY(list->toggleSort(4, false).ok()); // 金额 descending: 1002 1001 2001 1004 1003
        using M = SqlListModel;
        M::FindRequest r{QStringLiteral("一车间"), 3, M::Match::WholeField, M::Direction::Down, false};
        QCOMPARE(list->find(r, 0).value().value_or(-1), 1);
        QCOMPARE(list->find(r, 1).value().value_or(-1), 2);
        QCOMPARE(list->find(r, 2).value().value_or(-1), 4);
        r.direction = M::Direction::Up;
        QCOMPARE(list->find(r, 4).value().value_or(-1), 2);
        QCOMPARE(list->find(r, 1).value().value_or(-1), -1);
        r.direction = M::Direction::All;
        QCOMPARE(list->find(r, 4).value().value_or(-1), 1);
        // An empty field is found by an empty whole-field search.
        r = {QString(), 1, M::Match::WholeField, M::Direction::Down, false};
        QCOMPARE(list->text(list->find(r, -1).value().value_or(-1), 0), QStringLiteral("1004"));
    }

    // Chinese names sort by pinyin (安, 陈, 李, 王, 张, 赵), not by code point
    // (安, 张, 李, 王, 赵, 陈); a card without a name first. Over more than
    // two pages of rows, every card listed once, either way round.
    void sortsChineseInPinyinOrder_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("ascending") << int(Qt::AscendingOrder);
        QTest::newRow("descending") << int(Qt::DescendingOrder);
    }
    void sortsChineseInPinyinOrder()
    {
        QFETCH(int, order);
        TestEnv env;
        TDM1 dm;
        const QStringList scrambled{"赵", "陈", "王", "安", "张", "李"};
        const QStringList pinyin{"安", "陈", "李", "王", "张", "赵"};
        constexpr int kPerName = 100;
        Transaction t;
        QVERIFY(t.begin().ok());
        for (int i = 0; i < kPerName * 6; ++i)
            TestEnv::addCard(QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')), "1", scrambled[i % 6]);
        TestEnv::addCard("NONAME", "1");
        TestEnv::exec(R"(UPDATE "卡信息" SET "姓名" = NULL WHERE "卡号" = 'NONAME')");
        QVERIFY(t.commit().ok());

        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        QVERIFY(list->setSortKeys({{1, Qt::SortOrder(order)}}).ok());
        QVERIFY(list->rowCount() > 2 * SqlListModel::kPageSize);
        // By name, the groups of equal names in the cards' own order either way.
        QList<QStringList> groups{{"NONAME"}};
        for (const QString &name : pinyin) {
            QStringList numbers;
            for (int k = 0; k < kPerName; ++k)
                numbers << QStringLiteral("C%1").arg(k * 6 + int(scrambled.indexOf(name)), 4, 10, QLatin1Char('0'));
            groups << numbers;
        }
        QStringList names{QString()};
        names << pinyin;
        if (order == Qt::DescendingOrder) {
            std::reverse(groups.begin(), groups.end());
            std::reverse(names.begin(), names.end());
        }
        QStringList expectedNames;
        QStringList expectedNumbers;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            expectedNumbers << groups[g];
            expectedNames << QStringList(groups[g].size(), names[g]);
        }
        QCOMPARE(listtexts::column(*list, 1), expectedNames);
        QCOMPARE(listtexts::column(*list, 0), expectedNumbers);
    }

    // A sort on one text column is ordered in the program (on a server by
    // the server): it must be the very order of the database's ORDER BY on
    // that column, the id after it, for awkward texts: card numbers of
    // digits with leading zeros and of different lengths (whose byte order
    // is their order), letters of both cases, digits and Chinese mixed
    // (whose byte order is not), equal texts and texts that sort as equals
    // (in table order), empty texts and none. Over more than two pages, either way round.
    void textSortIsTheDatabaseOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("values"); // "<none>": no value
        QTest::addColumn<int>("order");
        constexpr int kCards = 600;
        QStringList digits;
        QStringList mixed;
        QStringList names;
        const QStringList forms{"%1", "0%1", "00%1", "a%1", "B%1", "%1b", "卡%1", "Z%1", "z0%1", "安%1"};
        const QStringList pool{"王芳", "wang", "Wang", "WANG", "安", "10", "9", "", "<none>", "a1", "A1",
                               "张三", "张 三", "ǎ", "a", "A", "-1", "_x", "陈", "0", "00",
                               // The same place as "王芳" and as the empty text: a
                               // control character counts for nothing.
                               "王\u0001芳", "\u0001"};
        // Texts of up to eight bytes, each compared whole as a number, and
        // longer ones, compared by their bytes: the longer ones first met
        // past the second page, after many short ones. Some differ only in
        // their last byte, or only after the eighth.
        constexpr int kFirstLong = 2 * SqlListModel::kPageSize + 8;
        QStringList digitsUpToEight;
        QStringList digitsThenNine;
        QStringList shortThenLong;
        const QStringList shortPool{"ABCDEFGH", "ABCDEFG", "ABCDEFGI", "abcdefgh", "A", "", "<none>", "王芳",
                                    "王\u0001芳", "12345678", "1234567", "12345679", "Zz", "安"};
        const QStringList longPool{"ABCDEFGH1", "ABCDEFGH0", "ABCDEFGHI", "abcdefgh ", "王芳芳", "123456789",
                                   "12345678 ", "安安安安"};
        for (int i = 0; i < kCards; ++i) {
            digits << forms[i % 3].arg(i);
            mixed << forms[i % forms.size()].arg(i);
            names << pool[(i * 7) % pool.size()];
            // Digits that differ in every place, seven or eight of them; nine
            // past the second page.
            const auto number = [i](int width) {
                qint64 limit = 1;
                for (int w = 0; w < width; ++w)
                    limit *= 10;
                return QStringLiteral("%1").arg(qint64(i) * 1234577 % limit, width, 10, QLatin1Char('0'));
            };
            digitsUpToEight << number(7 + i % 2);
            digitsThenNine << number(i >= kFirstLong && i % 3 == 0 ? 9 : 7 + i % 2);
            shortThenLong << (i >= kFirstLong && i % 2 == 0 ? longPool[(i / 2) % longPool.size()]
                                                           : shortPool[(i * 5) % shortPool.size()]);
        }
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const char *way = order == Qt::AscendingOrder ? "ascending" : "descending";
            QTest::addRow("card numbers of digits, %s", way) << 0 << digits << int(order);
            QTest::addRow("card numbers of letters and digits, %s", way) << 0 << mixed << int(order);
            QTest::addRow("names, equal, empty and none, %s", way) << 1 << names << int(order);
            QTest::addRow("card numbers of seven and eight digits, %s", way) << 0 << digitsUpToEight << int(order);
            QTest::addRow("card numbers of nine digits after shorter ones, %s", way)
                << 0 << digitsThenNine << int(order);
            QTest::addRow("names of eight bytes and more, %s", way) << 1 << shortThenLong << int(order);
        }
    }
    void textSortIsTheDatabaseOrder()
    {
        QFETCH(int, column);
        QFETCH(QStringList, values);
        QFETCH(int, order);
        TestEnv env;
        TDM1 dm;
        const QString field = column == 0 ? QStringLiteral("卡号") : QStringLiteral("姓名");
        TestEnv::exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < values.size(); ++i) {
            const QString number = column == 0 ? values[i] : QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString name = column == 1 ? values[i] : QStringLiteral("名");
            TestEnv::exec(QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "姓名", "金额") VALUES (?, ?, 0))"),
                          {number, name});
        }
        TestEnv::exec(QStringLiteral(R"(UPDATE "卡信息" SET "姓名" = NULL WHERE "姓名" = '<none>')"));
        TestEnv::exec(QStringLiteral("COMMIT"));

        // The database's own order.
        const QString id = schema::quoted(QStringLiteral("id"));
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral(R"(SELECT "卡号" FROM "卡信息" ORDER BY %1 %2, %3 ASC)")
                           .arg(dialect::textOrder(schema::quoted(field)),
                                order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC"), id)));
        QStringList expected;
        while (q.next())
            expected << q.value(0).toString();
        q.finish();
        QCOMPARE(expected.size(), values.size());

        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(cardlists::all()).ok());
        QVERIFY(list->rowCount() > 2 * SqlListModel::kPageSize);
        QVERIFY(list->setSortKeys({{column, Qt::SortOrder(order)}}).ok());
        QCOMPARE(listtexts::column(*list, 0), expected);
    }

    // Rows are read a page (256 rows) at a time: every row of a list longer
    // than two pages comes exactly once and in its place, in table order and
    // sorted either way, read from the top down (each page continuing after
    // the one before) or from the bottom up (each page found on its own).
    void pagesNeitherRepeatNorSkipRows_data()
    {
        QTest::addColumn<int>("sort");   // 0 table order, 1 ascending, -1 descending
        QTest::addColumn<bool>("upwards");
        QTest::addColumn<bool>("filtered");
        for (int sort : {0, 1, -1}) {
            for (bool upwards : {false, true}) {
                for (bool filtered : {false, true}) {
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2%3")
                                                 .arg(sort == 0 ? QStringLiteral("table order")
                                                                : sort > 0 ? QStringLiteral("ascending")
                                                                           : QStringLiteral("descending"),
                                                      upwards ? QStringLiteral("bottom up") : QStringLiteral("top down"),
                                                      filtered ? QStringLiteral(", searched") : QString())))
                        << sort << upwards << filtered;
                }
            }
        }
    }
    void pagesNeitherRepeatNorSkipRows()
    {
        QFETCH(int, sort);
        QFETCH(bool, upwards);
        QFETCH(bool, filtered);
        TestEnv env;
        TDM1 dm;
        // 1000 cards; balances repeat (ties), some rows deleted (gaps in ids).
        struct Card {
            qint64 id;
            QString number;
            qint64 units;
            QString organisation;
        };
        QList<Card> cards;
        TestEnv::exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 1000; ++i) {
            const QString number = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
            const qint64 units = qint64((i * 37) % 50) * 10000;
            const QString organisation = i % 3 == 0 ? QStringLiteral("一车间") : QStringLiteral("二车间");
            TestEnv::exec(QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "金额", "使用单位") VALUES (?, ?, ?))"),
                          {number, units, organisation});
            if (i % 11 == 5) {
                TestEnv::exec(QStringLiteral(R"(DELETE FROM "卡信息" WHERE "卡号" = ?)"), {number});
                continue;
            }
            const qint64 id = TestEnv::scalar(QStringLiteral(R"(SELECT "id" FROM "卡信息" WHERE "卡号" = ?)"), {number}).toLongLong();
            cards.append({id, number, units, organisation});
        }
        TestEnv::exec(QStringLiteral("COMMIT"));
        if (filtered)
            cards.removeIf([](const Card &c) { return c.organisation != QStringLiteral("二车间"); });
        QVERIFY(cards.size() > 2 * SqlListModel::kPageSize);

        // The expected order: by balance, ties in table order.
        std::stable_sort(cards.begin(), cards.end(), [](const Card &a, const Card &b) { return a.id < b.id; });
        if (sort != 0) {
            std::stable_sort(cards.begin(), cards.end(), [sort](const Card &a, const Card &b) {
                return sort > 0 ? a.units < b.units : a.units > b.units;
            });
        }
        QStringList expected;
        for (const Card &c : cards)
            expected << c.number;

        SqlListModel *list = dm.ADOQuery5;
        QVERIFY(list->open(filtered ? cardlists::contains(QStringLiteral("使用单位"), QStringLiteral("二"))
                                    : cardlists::all()).ok());
        if (sort != 0) {
            QVERIFY(list->toggleSort(4, false).ok());
            if (sort < 0)
                QVERIFY(list->toggleSort(4, false).ok());
        }
        QCOMPARE(list->rowCount(), int(expected.size()));
        QStringList read(expected.size());
        const int n = list->rowCount();
        for (int k = 0; k < n; ++k) {
            const int row = upwards ? n - 1 - k : k;
            read[row] = list->text(row, 0);
        }
        QCOMPARE(read, expected);
    }
};

QTEST_MAIN(TestCardLists)
#include "tst_cardlists.moc"
