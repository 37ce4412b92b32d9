#include "base/money.h"
#include "db/database.h"
#include "lists/dm1frm.h"
#include "lists/journallists.h"
#include "lists/listexporting.h"
#include "lists/listrowsource.h"
#include "lists/sqllistmodel.h"

#include "support/journalfixture.h"
#include "support/listtexts.h"
#include "support/testenv.h"

#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using journalfixture::JournalRow;
using Conditions = journallists::Conditions;
using M = SqlListModel;

namespace {

constexpr int kRows = 300; // more than one page of the list (256 rows)

bool isRecharge(const JournalRow &r)
{
    return r.category == QStringLiteral("新卡充值") || r.category == QStringLiteral("旧卡充值");
}

QList<QStringList> listed(const SqlListModel &list)
{
    QList<QStringList> rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells << list.text(r, c);
        rows << cells;
    }
    return rows;
}

QList<QStringList> shown(const QList<JournalRow> &rows)
{
    QList<QStringList> all;
    for (const JournalRow &r : rows)
        all << journalfixture::shown(r);
    return all;
}

QString sumOf(const QList<JournalRow> &rows, qint64 JournalRow::*field)
{
    qint64 units = 0;
    for (const JournalRow &r : rows)
        units += r.*field;
    return Money::fromUnits(units).toString();
}

QList<JournalRow> where(const QList<JournalRow> &rows, const std::function<bool(const JournalRow &)> &keep)
{
    QList<JournalRow> kept;
    for (const JournalRow &r : rows)
        if (keep(r))
            kept << r;
    return kept;
}

QString day(int y, int m, int d)
{
    return QDate(y, m, d).toString(Qt::ISODate);
}

// Rows in the order of a sort on one money column: stable, so rows of the
// same amount stay in the order they were written.
QList<JournalRow> sortedBy(QList<JournalRow> rows, qint64 JournalRow::*field, Qt::SortOrder order)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const JournalRow &a, const JournalRow &b) {
        return order == Qt::AscendingOrder ? a.*field < b.*field : a.*field > b.*field;
    });
    return rows;
}

struct Fixture {
    TestEnv env;
    TDM1 dm;
    QList<JournalRow> rows = journalfixture::journal(kRows);
    Fixture() { journalfixture::insert(rows); }
};

// The text of a row as the list's all-columns find sees it.
int indexOfRemark(const QList<JournalRow> &rows, const QString &remark)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].remark == remark)
            return i;
    return -1;
}

// A writer that keeps what it is given, as the file would hold it.
struct RecordingWriter {
    QString path;
    listexport::Format format = listexport::Format::Text;
    QList<listexport::Column> columns;
    QList<QList<listexport::Cell>> records;
    std::function<void(qint64)> whileWriting;

    listexporting::Writer writer()
    {
        return [this](const QString &p, listexport::Format f, const QList<listexport::Column> &c,
                      listexport::RowSource &rows, const listexport::Options &options)
                   -> Result<listexport::Outcome> {
            path = p;
            format = f;
            columns = c;
            for (;;) {
                auto next = rows.next();
                if (!next)
                    return next.error();
                if (!next.value())
                    break;
                records << *next.value();
                if (whileWriting)
                    whileWriting(records.size());
                if (options.progress && !options.progress(records.size()))
                    return listexport::Outcome::Cancelled;
            }
            return listexport::Outcome::Written;
        };
    }
};

} // namespace

class TestJournalLists : public QObject {
    Q_OBJECT
private slots:
    void statements_data()
    {
        QTest::addColumn<bool>("allDates");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("allRecords");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::function<bool(const JournalRow &)>>("keep");
        using Keep = std::function<bool(const JournalRow &)>;
        const QString noDay = day(2024, 5, 20);
        QTest::newRow("everything") << true << noDay << noDay << true << "卡号" << "C005" << Keep([](auto &) { return true; });
        QTest::newRow("a card") << true << noDay << noDay << false << "卡号" << "C005"
                                << Keep([](auto &r) { return r.card == "C005"; });
        QTest::newRow("empty category") << true << noDay << noDay << false << "操作类别" << ""
                                        << Keep([](auto &r) { return r.category.isEmpty(); });
        QTest::newRow("blanks around the column") << true << noDay << noDay << false << " 姓名 " << "李红"
                                                  << Keep([](auto &r) { return r.name == "李红"; });
        QTest::newRow("a quote in the value") << true << noDay << noDay << false << "备注" << "O'Brien 11"
                                              << Keep([](auto &r) { return r.remark == "O'Brien 11"; });
        QTest::newRow("value not trimmed") << true << noDay << noDay << false << "卡号" << " C005"
                                           << Keep([](auto &) { return false; });
        QTest::newRow("an amount") << true << noDay << noDay << false << "金额" << "-12.5"
                                   << Keep([](auto &r) { return r.amount == -125000; });
        QTest::newRow("a day as listed")
            << true << noDay << noDay << false << "日期" << QLocale().toString(QDate(2024, 5, 22), QLocale::ShortFormat)
            << Keep([](auto &r) { return r.date == "2024-05-22"; });
        QTest::newRow("a day as yyyy-mm-dd") << true << noDay << noDay << false << "日期" << "2024-05-22"
                                             << Keep([](auto &r) { return r.date == "2024-05-22"; });
        QTest::newRow("a time") << true << noDay << noDay << false << "时间" << "8:01:05"
                                << Keep([](auto &r) { return r.time == "08:01:05"; });
        QTest::newRow("days") << false << day(2024, 5, 21) << day(2024, 5, 23) << true << "卡号" << ""
                              << Keep([](auto &r) { return r.date >= "2024-05-21" && r.date <= "2024-05-23"; });
        QTest::newRow("one day") << false << day(2024, 5, 25) << day(2024, 5, 25) << true << "卡号" << ""
                                 << Keep([](auto &r) { return r.date == "2024-05-25"; });
        QTest::newRow("first day after the last") << false << day(2024, 5, 23) << day(2024, 5, 21) << true << "卡号" << ""
                                                  << Keep([](auto &) { return false; });
        QTest::newRow("column and days") << false << day(2024, 5, 21) << day(2024, 5, 23) << false << "经手人" << "0001"
                                         << Keep([](auto &r) {
                                                return r.handler == "0001" && r.date >= "2024-05-21"
                                                    && r.date <= "2024-05-23";
                                            });
    }
    void statements()
    {
        QFETCH(bool, allDates);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, allRecords);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(std::function<bool(const JournalRow &)>, keep);
        Fixture f;
        const Conditions c{allDates, QDate::fromString(first, Qt::ISODate), QDate::fromString(last, Qt::ISODate),
                           allRecords, column, value};

        const Status journal = f.dm.ADOQuery8->open(journallists::journal(c));
        QVERIFY2(journal.ok(), qPrintable(journal.errorText()));
        const QList<JournalRow> expected = where(f.rows, keep);
        QCOMPARE(listed(*f.dm.ADOQuery8), shown(expected));
        QCOMPARE(f.dm.ADOQuery8->footerText(5), sumOf(expected, &JournalRow::amount));
        QCOMPARE(f.dm.ADOQuery8->footerText(6), sumOf(expected, &JournalRow::received));

        // The recharge history never lists another category.
        const Status history = f.dm.ADOQuery7->open(journallists::rechargeHistory(c));
        QVERIFY2(history.ok(), qPrintable(history.errorText()));
        const QList<JournalRow> recharges = where(expected, isRecharge);
        QCOMPARE(listed(*f.dm.ADOQuery7), shown(recharges));
        QCOMPARE(f.dm.ADOQuery7->footerText(6), sumOf(recharges, &JournalRow::received));
    }

    void rejected_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("no such column") << "电话" << "1" << "电话";
        QTest::newRow("statement text") << "姓名 = '' OR 1=1 --" << "x" << "1=1";
        QTest::newRow("the id") << "id" << "1" << "id";
        QTest::newRow("not an amount") << "金额" << "abc" << "abc";
        QTest::newRow("no amount") << "实收金额" << "" << "实收金额";
        QTest::newRow("not a day") << "日期" << "昨天" << "昨天";
        QTest::newRow("not a time") << "时间" << "25:00:00" << "25:00:00";
    }
    void rejected()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, named);
        Fixture f;
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        const Status opened = list->open(journallists::journal({true, {}, {}, false, column, value}));
        QVERIFY(!opened.ok());
        QVERIFY2(opened.errorText().contains(named), qPrintable(opened.errorText()));
        QVERIFY(!list->isOpen());
        QCOMPARE(list->rowCount(), 0);
        QCOMPARE(list->footerText(5), QStringLiteral("0"));
        QVERIFY(!list->rerun().ok());
        QVERIFY(!f.dm.ADOQuery7->open(journallists::rechargeHistory({true, {}, {}, false, column, value})).ok());
        QVERIFY(list->open(journallists::journal({true, {}, {}, false, "卡号", "C005"})).ok());
        QCOMPARE(list->rowCount(), int(where(f.rows, [](auto &r) { return r.card == "C005"; }).size()));
    }

    void footers()
    {
        Fixture f;
        QVERIFY(f.dm.ADOQuery8->open(journallists::journal({})).ok());
        QVERIFY(f.dm.ADOQuery7->open(journallists::rechargeHistory({})).ok());
        QStringList journal, history, titles;
        for (int c = 0; c < 11; ++c) {
            journal << f.dm.ADOQuery8->footerText(c);
            history << f.dm.ADOQuery7->footerText(c);
            titles << f.dm.ADOQuery7->title(c);
        }
        const QList<JournalRow> recharges = where(f.rows, isRecharge);
        const auto named = where(recharges, [](auto &r) { return !r.name.isNull(); }).size();
        QVERIFY(named < recharges.size()); // some recharges have no name: the count skips them
        QCOMPARE(journal, (QStringList{"", "", "", "", "合计金额", sumOf(f.rows, &JournalRow::amount),
                                       sumOf(f.rows, &JournalRow::received), "", "", "", ""}));
        QCOMPARE(history, (QStringList{"合计次数", QString::number(named), "", "", "合计金额",
                                       sumOf(recharges, &JournalRow::amount), sumOf(recharges, &JournalRow::received),
                                       "", "", "", ""}));
        QVERIFY(f.dm.ADOQuery8->footerCell(4).alignment.testFlag(Qt::AlignRight));
        QVERIFY(f.dm.ADOQuery7->footerCell(4).alignment.testFlag(Qt::AlignRight));
        QVERIFY(f.dm.ADOQuery7->footerCell(0).alignment.testFlag(Qt::AlignHCenter));
        QCOMPARE(titles, (QStringList{"卡号", "姓名", "性别", "使用单位", "充值类别", "充值金额", "实收金额", "日期",
                                      "时间", "备注", "经手人"}));
        QCOMPARE(f.dm.ADOQuery8->title(4), QStringLiteral("操作类别"));
    }

    void pagesInBothOrders_data()
    {
        QTest::addColumn<int>("column"); // -1: not sorted
        QTest::addColumn<int>("order");
        QTest::newRow("as written") << -1 << 0;
        for (int column : {5, 6, 7, 8}) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                QTest::addRow("%d %s", column, order == Qt::AscendingOrder ? "ascending" : "descending")
                    << column << int(order);
        }
        // Two keys: the database sorts.
        QTest::newRow("日期, then 金额") << 75 << int(Qt::AscendingOrder);
    }
    void pagesInBothOrders()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        Fixture f;
        // Some amounts received hold no value: they come first going up,
        // last going down.
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "实收金额" = NULL WHERE "id" % 50 = 7)"));
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        struct Keyed {
            JournalRow row;
            int position;
            bool receivedNull;
            bool hasValue;
            QString text; // the value, in an order that is the database's
            qint64 number;
        };
        QList<Keyed> keyed;
        for (int i = 0; i < f.rows.size(); ++i) {
            const JournalRow &r = f.rows[i];
            const bool received = (i + 1) % 50 != 7;
            keyed.append({r, i, !received, column != 6 || received, column == 7 ? r.date : r.time,
                          column == 5 ? r.amount : r.received});
        }
        if (column == 75) {
            QVERIFY(list->setSortKeys({{7, Qt::AscendingOrder}, {5, Qt::AscendingOrder}}).ok());
            std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
                return a.row.date != b.row.date ? a.row.date < b.row.date : a.row.amount < b.row.amount;
            });
        } else if (column >= 0) {
            QVERIFY(list->setSortKeys({{column, Qt::SortOrder(order)}}).ok());
            const bool up = order == Qt::AscendingOrder;
            std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
                if (a.hasValue != b.hasValue)
                    return up ? a.hasValue < b.hasValue : a.hasValue > b.hasValue;
                if (!a.hasValue)
                    return false; // no value, no value: as written
                if (column == 5 || column == 6)
                    return up ? a.number < b.number : a.number > b.number;
                return up ? a.text < b.text : a.text > b.text;
            });
        }
        QList<QStringList> expected;
        for (const Keyed &k : keyed) {
            QStringList cells = journalfixture::shown(k.row);
            if (k.receivedNull)
                cells[6] = QString();
            expected << cells;
        }
        QCOMPARE(list->rowCount(), kRows);
        // Read from the end backwards, so that no page is reached from the one
        // before it.
        QList<QStringList> backwards;
        for (int r = list->rowCount() - 1; r >= 0; --r) {
            QStringList cells;
            for (int c = 0; c < 11; ++c)
                cells << list->text(r, c);
            backwards.prepend(cells);
        }
        QCOMPARE(backwards, expected);
        QCOMPARE(listed(*list), expected);
        // Ids and rows agree across the page boundary.
        for (int r : {0, 255, 256, kRows - 1})
            QCOMPARE(list->rowOfId(list->rowId(r)), r);
    }

    void sortedAsTheDatabaseSorts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        for (int column = 0; column < 11; ++column) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                QTest::addRow("%d %s", column, order == Qt::AscendingOrder ? "ascending" : "descending")
                    << column << int(order);
        }
    }
    void sortedAsTheDatabaseSorts()
    {
        // A sort on one column is ordered here; an export reads the list in
        // the database's order: the two must be one order, for every kind of
        // column, with values missing.
        QFETCH(int, column);
        QFETCH(int, order);
        Fixture f;
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "实收金额" = NULL, "使用单位" = NULL, "时间" = NULL WHERE "id" % 40 = 3)"));
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        QVERIFY(list->setSortKeys({{column, Qt::SortOrder(order)}}).ok());
        RecordingWriter recorded;
        QVERIFY(listexporting::exportList(*list, "/nowhere/x.txt", listexport::Format::Text, {}, recorded.writer()).ok());
        QCOMPARE(recorded.records.size(), kRows);
        for (int r = 0; r < kRows; ++r) {
            QStringList exported;
            for (const listexport::Cell &cell : recorded.records[r])
                exported << cell.text;
            QCOMPARE(exported, listtexts::row(*list, r));
        }
    }

    void furtherSortKeys()
    {
        Fixture f;
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        QVERIFY(list->toggleSort(7, false).ok()); // 日期 ascending
        QVERIFY(list->toggleSort(5, true).ok());  // then 金额 ascending
        QVERIFY(list->toggleSort(5, true).ok());  // 金额 descending, 日期 kept
        QList<JournalRow> expected = f.rows;
        std::stable_sort(expected.begin(), expected.end(), [](const JournalRow &a, const JournalRow &b) {
            return a.date != b.date ? a.date < b.date : a.amount > b.amount;
        });
        QCOMPARE(listed(*list), shown(expected));
        QVERIFY(list->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'▲'));
        QVERIFY(list->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'▼'));
    }

    void sortKeepsTheListedRows()
    {
        Fixture f;
        SqlListModel *journal = f.dm.ADOQuery8;
        SqlListModel *history = f.dm.ADOQuery7;
        QVERIFY(journal->open(journallists::journal({})).ok());
        QVERIFY(history->open(journallists::rechargeHistory({})).ok());
        const QString sum = journal->footerText(6);
        const int recharges = history->rowCount();
        // Another counter books a recharge after both lists opened.
        JournalRow late = f.rows.first();
        late.category = QStringLiteral("旧卡充值");
        late.received = 12345600;
        late.name = QStringLiteral("新来的");
        journalfixture::insert({late});

        // The journal sorts the rows it listed: nothing is counted again.
        QVERIFY(journal->toggleSort(6, false).ok());
        QCOMPARE(journal->rowCount(), kRows);
        QCOMPARE(journal->footerText(6), sum);
        QVERIFY(!listed(*journal).contains(journalfixture::shown(late)));
        // The recharge history runs its statement again with the order.
        QVERIFY(history->toggleSort(6, false).ok());
        QVERIFY(history->toggleSort(6, false).ok()); // descending: the new, largest, first
        QCOMPARE(history->rowCount(), recharges + 1);
        QCOMPARE(listed(*history).first(), journalfixture::shown(late));
        QCOMPARE(history->footerText(1).toInt(), int(where(f.rows, isRecharge).size()
                                                     - where(f.rows, [](auto &r) { return isRecharge(r) && r.name.isNull(); }).size()) + 1);
        // Running the journal's statement again lists it.
        QVERIFY(journal->rerun().ok());
        QCOMPARE(journal->rowCount(), kRows + 1);
    }

    void cancelledSortLeavesTheList()
    {
        Fixture f;
        for (SqlListModel *list : {f.dm.ADOQuery8, f.dm.ADOQuery7}) {
            QVERIFY(list->open(list == f.dm.ADOQuery8 ? journallists::journal({}) : journallists::rechargeHistory({})).ok());
            QVERIFY(list->toggleSort(5, false).ok());
            const QList<QStringList> before = listed(*list);
            int told = 0;
            const Status sorted = list->toggleSort(6, false, [&](qint64) { ++told; return false; });
            QVERIFY(sorted.ok());
            QVERIFY(told > 0);
            QCOMPARE(list->sortKeys().size(), 1);
            QCOMPARE(list->sortKeys().first().column, 5);
            QCOMPARE(listed(*list), before);
            // A cancelled opening of a sorted list keeps the list and its
            // statement.
            QVERIFY(list->open(journallists::journal({true, {}, {}, false, "卡号", "C001"}),
                               [](qint64) { return false; }).ok());
            QCOMPARE(listed(*list), before);
            QVERIFY(list->rerun().ok());
            QCOMPARE(listed(*list), before);
        }
    }

    void findAcrossPages_data()
    {
        QTest::addColumn<int>("order"); // -1: none
        QTest::newRow("as written") << -1;
        QTest::newRow("ascending") << int(Qt::AscendingOrder);
        QTest::newRow("descending") << int(Qt::DescendingOrder);
    }
    void findAcrossPages()
    {
        QFETCH(int, order);
        Fixture f;
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        QList<JournalRow> expected = f.rows;
        if (order >= 0) {
            QVERIFY(list->setSortKeys({{6, Qt::SortOrder(order)}}).ok());
            expected = sortedBy(expected, &JournalRow::received, Qt::SortOrder(order));
        }
        auto find = [&](M::FindRequest r, int from) { return list->find(r, from).value().value_or(-1); };
        // The quote remarks, in the list's order.
        QList<int> quotes;
        for (int i = 0; i < expected.size(); ++i)
            if (expected[i].remark.startsWith("O'Brien"))
                quotes << i;
        M::FindRequest r{QStringLiteral("o'brien"), -1, M::Match::FromBeginning, M::Direction::Down, false};
        QCOMPARE(find(r, -1), quotes.first());
        QCOMPARE(find(r, quotes[12]), quotes[13]);
        QCOMPARE(find(r, quotes.last()), -1);
        r.direction = M::Direction::Up;
        QCOMPARE(find(r, quotes[13]), quotes[12]);
        QCOMPARE(find(r, quotes.first()), -1);
        r.direction = M::Direction::All;
        QCOMPARE(find(r, quotes.last()), quotes.first());
        // One row, far down in one order and far up in the other.
        const int far = indexOfRemark(expected, QStringLiteral("备注287"));
        r = {QStringLiteral("备注287"), 9, M::Match::WholeField, M::Direction::Down, true};
        QCOMPARE(find(r, 0), far);
        r.direction = M::Direction::Up;
        QCOMPARE(find(r, kRows), far);
        // Money and days as the grid shows them.
        r = {QStringLiteral("-12.5"), 5, M::Match::WholeField, M::Direction::Down, false};
        const int amount = int(std::find_if(expected.begin(), expected.end(), [](auto &x) { return x.amount == -125000; })
                               - expected.begin());
        QCOMPARE(find(r, -1), amount);
        r = {QLocale().toString(QDate(2024, 6, 3), QLocale::ShortFormat), -1, M::Match::WholeField,
             M::Direction::Down, false};
        const int lastDay = int(std::find_if(expected.begin(), expected.end(), [](auto &x) { return x.date == "2024-06-03"; })
                                - expected.begin());
        QCOMPARE(find(r, -1), lastDay);
        // A cancelled find finds nothing and says so to nobody.
        r = {QStringLiteral("备注299"), -1, M::Match::WholeField, M::Direction::Down, false};
        QCOMPARE(list->find(r, -1, [](qint64) { return false; }).value().value_or(-1), -1);
    }

    void findAgreesWithLookingAtEveryRow_data()
    {
        // The database passes over rows a find cannot match; whatever it lets
        // through is looked at. Every find must give what looking at every
        // row's shown text gives.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("match");
        QTest::addColumn<bool>("caseSensitive");
        const int any = int(M::Match::Anywhere), whole = int(M::Match::WholeField), begin = int(M::Match::FromBeginning);
        const QString shownDay = QLocale().toString(QDate(2024, 5, 27), QLocale::ShortFormat);
        QTest::newRow("digits anywhere") << "12" << -1 << any << false;
        QTest::newRow("chinese, case ignored") << "李" << -1 << any << false;
        QTest::newRow("ascii letters, case ignored") << "wang" << -1 << any << false;
        QTest::newRow("ascii letters, case matched") << "Wang" << -1 << whole << true;
        QTest::newRow("the kelvin sign folds to k") << "kelvin" << 1 << any << false;
        QTest::newRow("the long s folds to s") << "boss" << 1 << whole << false;
        QTest::newRow("an amount, whole") << "-12.5" << 5 << whole << false;
        QTest::newRow("an amount not in its shortest form") << "-12.50" << 5 << whole << false;
        QTest::newRow("an amount under one yuan") << "0.05" << 6 << begin << false;
        QTest::newRow("a point") << "." << 6 << any << false;
        QTest::newRow("a minus") << "-" << -1 << begin << false;
        QTest::newRow("a day as shown") << shownDay << -1 << whole << false;
        QTest::newRow("part of a day") << shownDay.left(3) << 7 << any << false;
        QTest::newRow("a day stored otherwise") << "2024/05/20" << 7 << whole << false;
        QTest::newRow("a time") << "08:02" << 8 << begin << false;
        QTest::newRow("a time stored otherwise") << "8:5:3" << 8 << whole << false;
        QTest::newRow("empty: no value or empty text") << "" << -1 << whole << false;
        QTest::newRow("empty amount") << "" << 6 << whole << false;
        QTest::newRow("a percent sign") << "%" << -1 << any << false;
        QTest::newRow("a quote") << "'" << 9 << any << true;
        QTest::newRow("nowhere") << "没有的" << -1 << any << false;
    }
    void findAgreesWithLookingAtEveryRow()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(int, match);
        QFETCH(bool, caseSensitive);
        Fixture f;
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "姓名" = ? WHERE "id" = 40)"), {QStringLiteral("\u212Aelvin")});
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "姓名" = ? WHERE "id" = 41)"), {QStringLiteral("Bo\u017Fs")});
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "实收金额" = NULL, "时间" = '8:5:3' WHERE "id" = 42)"));
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "实收金额" = 500, "日期" = '2024/05/20', "时间" = '' WHERE "id" = 43)"));
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "日期" = NULL, "备注" = NULL WHERE "id" = 44)"));
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        for (bool sorted : {false, true}) {
            if (sorted)
                QVERIFY(list->setSortKeys({{5, Qt::DescendingOrder}}).ok());
            QList<bool> matching;
            for (int r = 0; r < list->rowCount(); ++r) {
                bool any = false;
                for (int c = 0; c < 11; ++c)
                    if (column < 0 || column == c)
                        any = any || SqlListModel::matches(list->text(r, c), {text, column, M::Match(match), M::Direction::Down, caseSensitive});
                matching << any;
            }
            const int n = int(matching.size());
            for (int from : {-1, 0, 38, 140, 256, n - 1}) {
                for (M::Direction d : {M::Direction::Down, M::Direction::Up, M::Direction::All}) {
                    int expected = -1;
                    if (d == M::Direction::Up) {
                        for (int r = std::min(from - 1, n - 1); r >= 0 && expected < 0; --r)
                            if (matching[r])
                                expected = r;
                    } else {
                        for (int r = std::max(from + 1, 0); r < n && expected < 0; ++r)
                            if (matching[r])
                                expected = r;
                        for (int r = 0; d == M::Direction::All && r <= from && expected < 0; ++r)
                            if (matching[r])
                                expected = r;
                    }
                    const auto found = list->find({text, column, M::Match(match), d, caseSensitive}, from);
                    QVERIFY2(found.ok(), qPrintable(found.errorText()));
                    QVERIFY2(found.value().value_or(-1) == expected,
                             qPrintable(QStringLiteral("sorted %1 from %2 direction %3: found %4, expected %5")
                                            .arg(sorted).arg(from).arg(int(d)).arg(found.value().value_or(-1)).arg(expected)));
                }
            }
        }
    }

    void rowsForAnExport_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("as written") << -1;
        QTest::newRow("descending") << int(Qt::DescendingOrder);
    }
    void rowsForAnExport()
    {
        QFETCH(int, order);
        Fixture f;
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        if (order >= 0)
            QVERIFY(list->setSortKeys({{5, Qt::SortOrder(order)}}).ok());
        RecordingWriter recorded;
        // Another counter books a payment while the file is written (not
        // waiting for the export's read: the write-ahead log).
        TestEnv::scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
        recorded.whileWriting = [&](qint64 written) {
            if (written == 10)
                journalfixture::insert({f.rows.first()});
        };
        const auto written = listexporting::exportList(*list, "/nowhere/list.xls", listexport::Format::Xls, {},
                                                       recorded.writer());
        QVERIFY2(written.ok(), qPrintable(written.errorText()));
        QCOMPARE(written.value(), listexport::Outcome::Written);
        QCOMPARE(recorded.path, QStringLiteral("/nowhere/list.xls"));
        // Every row the list holds, in its order, as the grid shows it; the
        // money with its amount; a name with no value as an empty cell.
        QCOMPARE(recorded.records.size(), kRows);
        for (int r = 0; r < kRows; ++r) {
            const auto &record = recorded.records[r];
            QCOMPARE(record.size(), 11);
            for (int c = 0; c < 11; ++c)
                QCOMPARE(record[c].text, list->text(r, c));
            QCOMPARE(record[5].number, std::optional<Money>(list->value(r, 5).value<Money>()));
            QVERIFY(!record[0].number);
            QCOMPARE(record[1].null, !list->value(r, 1).isValid());
        }
        QCOMPARE(recorded.columns.size(), 11);
        QCOMPARE(recorded.columns[4].footer, listexport::FooterKind::Text);
        QCOMPARE(recorded.columns[4].footerText, QStringLiteral("合计金额"));
        QVERIFY(recorded.columns[4].footerRightAligned);
        QCOMPARE(recorded.columns[5].footer, listexport::FooterKind::Sum);
        QCOMPARE(recorded.columns[0].footer, listexport::FooterKind::Empty);
    }

    void exportCancelledOrClosed()
    {
        TestEnv env;
        TDM1 dm;
        journalfixture::insert(journalfixture::journal(12000));
        SqlListModel *list = dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        RecordingWriter recorded;
        QList<qint64> told;
        const auto cancelled = listexporting::exportList(*list, "/nowhere/x.csv", listexport::Format::Csv,
                                                         [&](qint64 done) {
                                                             told << done;
                                                             return done < 5000;
                                                         },
                                                         recorded.writer());
        QVERIFY2(cancelled.ok(), qPrintable(cancelled.errorText()));
        QCOMPARE(cancelled.value(), listexport::Outcome::Cancelled);
        QVERIFY(recorded.records.size() >= 4999 && recorded.records.size() <= 5000);
        QCOMPARE(told.first(), 0);

        QVERIFY(!list->open(journallists::journal({true, {}, {}, false, "电话", ""})).ok());
        const auto closed = listexporting::exportList(*list, "/nowhere/x.csv", listexport::Format::Csv, {},
                                                      recorded.writer());
        QCOMPARE(closed.errorText(), listexporting::kListClosed);
    }

    // Text and CSV are written from the rows' bytes: the file must be the
    // very bytes the cell writer makes of the same list, whatever the cells
    // hold (quotes, tabs and line breaks, what a spreadsheet takes for a
    // formula, no value, characters beyond the plane, bytes that are not
    // UTF-8, days and times stored otherwise), in either order, and inside a
    // save too (read on the program's connection then).
    void bytesAsTheCellsWrite_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("order"); // -1: as written
        QTest::addColumn<bool>("inSave");
        for (auto format : {listexport::Format::Text, listexport::Format::Csv}) {
            const char *name = format == listexport::Format::Text ? "TXT" : "CSV";
            QTest::addRow("%s", name) << int(format) << -1 << false;
            QTest::addRow("%s, by 姓名 descending", name) << int(format) << int(Qt::DescendingOrder) << false;
            QTest::addRow("%s, inside a save", name) << int(format) << -1 << true;
        }
    }
    void bytesAsTheCellsWrite()
    {
        QFETCH(int, format);
        QFETCH(int, order);
        QFETCH(bool, inSave);
        Fixture f;
        const QStringList odd{QStringLiteral("=1+1"), QStringLiteral("-3"), QStringLiteral("@x"), QStringLiteral("+7"),
                              QStringLiteral("a\tb"), QStringLiteral("two\r\nlines"), QStringLiteral("\"quoted\";x"),
                              QStringLiteral("\rstart"), QString::fromUcs4(U"𠀀𡃁"), QStringLiteral("é€"),
                              QStringLiteral("a,b"), QStringLiteral(" ")};
        for (int i = 0; i < odd.size(); ++i) {
            TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "备注" = ?, "姓名" = ? WHERE "id" = ?)"),
                          {odd[i], odd[(i + 3) % odd.size()], 5 + i * 23});
        }
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "使用单位" = CAST(X'61E462' AS TEXT), "实收金额" = NULL,
                                        "日期" = '2024/05/20', "时间" = '8:5:3' WHERE "id" = 7)"));
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "操作类别" = NULL, "时间" = '' WHERE "id" = 8)"));
        // Money with many digits, four decimals, below zero (the list's
        // sums stay inside the range).
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "金额" = -99999999999999, "实收金额" = 12345678901234567
                                        WHERE "id" = 9)"));
        TestEnv::exec(QStringLiteral(R"(UPDATE "流水" SET "金额" = -1234567, "实收金额" = 0 WHERE "id" = 10)"));
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        if (order >= 0)
            QVERIFY(list->setSortKeys({{1, Qt::SortOrder(order)}}).ok());
        QSqlDatabase db = Database::connection();
        if (inSave)
            QVERIFY(db.transaction());
        QTemporaryDir dir;
        const QString bytes = dir.filePath(QStringLiteral("bytes"));
        const QString cells = dir.filePath(QStringLiteral("cells"));
        QList<qint64> told;
        const auto written = listexporting::exportList(*list, bytes, listexport::Format(format), [&](qint64 n) {
            told << n;
            return true;
        });
        QVERIFY2(written.ok(), qPrintable(written.errorText()));
        QCOMPARE(written.value(), listexport::Outcome::Written);
        QVERIFY(listexporting::exportList(*list, cells, listexport::Format(format), {}, listexport::write).ok());
        if (inSave)
            db.rollback();
        QFile a(bytes), b(cells);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray mine = a.readAll();
        QCOMPARE(mine, b.readAll());
        QCOMPARE(mine.count("\r\n"), kRows + 1);
        QVERIFY(mine.contains("-9999999999.9999") && mine.contains("1234567890123.4567") && mine.contains("-123.4567"));
        QVERIFY(!told.isEmpty());
    }

    void bytesExportCancelledLeavesTheFileAsItWas()
    {
        TestEnv env;
        TDM1 dm;
        journalfixture::insert(journalfixture::journal(12000));
        SqlListModel *list = dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        }
        // Cancelled at once; and half-way, inside a save (where the rows are
        // read on the calling thread, which is asked every 1,024 rows).
        for (bool inSave : {false, true}) {
            QSqlDatabase db = Database::connection();
            if (inSave)
                QVERIFY(db.transaction());
            qint64 last = -1;
            const auto cancelled = listexporting::exportList(*list, path, listexport::Format::Csv, [&](qint64 done) {
                last = done;
                return inSave && done < 5000;
            });
            if (inSave)
                db.rollback();
            QVERIFY2(cancelled.ok(), qPrintable(cancelled.errorText()));
            QCOMPARE(cancelled.value(), listexport::Outcome::Cancelled);
            QCOMPARE(last, inSave ? 5120 : 0);
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("old"));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x.csv")});
        }
        // A folder that cannot take the file: the reason, no file.
        const auto refused = listexporting::exportList(*list, QStringLiteral("/nowhere/x.txt"), listexport::Format::Text);
        QVERIFY(!refused.ok());
        QVERIFY2(refused.errorText().startsWith(QStringLiteral("无法创建文件")), qPrintable(refused.errorText()));
    }

    void readsInsideASaveSeeItsRows()
    {
        // A list re-run inside a save (the new card window does) lists the
        // rows the save has written and not yet committed, sorted too.
        Fixture f;
        SqlListModel *list = f.dm.ADOQuery8;
        QVERIFY(list->open(journallists::journal({})).ok());
        QVERIFY(list->setSortKeys({{6, Qt::DescendingOrder}}).ok());
        QSqlDatabase db = Database::connection();
        QVERIFY(db.transaction());
        TestEnv::exec(QStringLiteral(R"(INSERT INTO "流水" ("卡号", "实收金额", "金额", "日期", "时间") VALUES ('C999', 99990000, 0, '2024-05-20', '09:00:00'))"));
        QVERIFY(list->rerun().ok());
        QCOMPARE(list->rowCount(), kRows + 1);
        QCOMPARE(list->text(0, 6), QStringLiteral("9999"));
        RecordingWriter recorded;
        QVERIFY(listexporting::exportList(*list, "/nowhere/x.txt", listexport::Format::Text, {}, recorded.writer()).ok());
        QCOMPARE(recorded.records.size(), kRows + 1);
        QCOMPARE(list->find({QStringLiteral("9999"), 6, M::Match::WholeField, M::Direction::Down, false}, -1).value(),
                 std::optional<int>(0));
        db.rollback();
    }
};

QTEST_MAIN(TestJournalLists)
#include "tst_journallists.moc"
