#include "domain/oldimport/olddataimport.h"

#include "base/clock.h"
#include "base/permissions.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/importstore.h"
#include "db/ledgerstore.h"
#include "db/operatorstore.h"
#include "db/schema.h"
#include "db/tablefill.h"
#include "db/transaction.h"
#include "domain/ledger/ledgercheck.h"
#include "domain/maintenance/datamaintenance.h"
#include "domain/oldimport/oldtablereader.h"
#include "jet/jetfile.h"

#include <QHash>

#include <algorithm>
#include <tuple>
#include <vector>

const QString OldDataImport::kSafetyCopyLabel = QStringLiteral("导入前");
const QString OldDataImport::kReplaceQuestion = QStringLiteral(
    "数据库中已经有储值卡、流水或收款记录。导入旧版数据将替换数据库中的全部数据（储值卡、流水、收款记录和操作员），"
    "替换前的数据先保存到“backup”文件夹。继续吗？");
const QString OldDataImport::kReplaceQuestionOnServer = QStringLiteral(
    "服务器上的数据库中已经有储值卡、流水或收款记录。导入旧版数据将替换数据库中的全部数据（储值卡、流水、收款记录和操作员），"
    "各台收银机都会看到导入的数据；替换前的数据由服务器的备份保存（pg_dump）。继续吗？");
const QString OldDataImport::kHoldsBookings = QStringLiteral(
    "数据库中已经有储值卡、流水或收款记录，没有确认用旧版数据替换它们");

namespace {

using Stage = OldDataImport::Stage;
using Outcome = ImportReport::Outcome;

// The report names at most this many problems and notes.
constexpr qsizetype kMostListed = 100;
// Progress is reported after this many rows.
constexpr qint64 kProgressStep = 100;

const QStringList &tablesInOrder()
{
    static const QStringList tables{schema::kCards, schema::kJournal, schema::kCollections, schema::kOperators};
    return tables;
}

const QString *textOf(const TableFill::Cell &cell)
{
    return std::get_if<QString>(&cell);
}

qint64 unitsOf(const TableFill::Cell &cell)
{
    const Money *money = std::get_if<Money>(&cell);
    return money ? money->units() : 0;
}

// Card numbers and operator ids as the database tells them apart; no value
// is a key of its own.
QByteArray keyOf(const TableFill::Cell &cell)
{
    const QString *text = textOf(cell);
    if (!text)
        return QByteArray(1, '\0');
    return '\1' + dialect::caselessKey(*text);
}

QString shownOf(const TableFill::Cell &cell)
{
    const QString *text = textOf(cell);
    return text ? *text : QString();
}

// A sum of 1/10000 units that says when it no longer fits.
struct Sum {
    qint64 units = 0;
    bool overflow = false;
    void add(qint64 value) { overflow = overflow || __builtin_add_overflow(units, value, &units); }
    Money money() const { return Money::fromUnits(units); }
};

struct Tally {
    QString shown; // the spelling seen first
    qint64 rows = 0;
    Sum sum;
};

// The old books as the first reading finds them.
struct Survey {
    QStringList problems;
    qsizetype moreProblems = 0;
    QStringList notes;
    qsizetype moreNotes = 0;
    qint64 rows[4] = {0, 0, 0, 0};
    Sum cardBalances, journalAmount, journalReceived, collections;
    // Keys in the order first met, with what each gathers.
    QList<QByteArray> cardOrder;
    QHash<QByteArray, QList<std::pair<qint64, QString>>> cardRows; // key: (position, number) of each card row
    QHash<QByteArray, qint64> balances;
    QList<QByteArray> operatorOrder;
    QHash<QByteArray, QList<std::pair<qint64, QString>>> operatorRows;
    QList<QByteArray> journalOrder;
    QHash<QByteArray, Tally> journalByCard;
    QList<QByteArray> handlerOrder;
    QHash<QByteArray, Tally> collectionsByHandler;
    bool hasAdministrator = false;

    void problem(const QString &text)
    {
        if (problems.size() < kMostListed)
            problems << text;
        else
            ++moreProblems;
    }
    void note(const QString &text)
    {
        if (notes.size() < kMostListed)
            notes << text;
        else
            ++moreNotes;
    }
};

void tally(QList<QByteArray> &order, QHash<QByteArray, Tally> &tallies, const TableFill::Cell &key, qint64 units)
{
    const QByteArray k = keyOf(key);
    auto it = tallies.find(k);
    if (it == tallies.end()) {
        order << k;
        it = tallies.insert(k, Tally{shownOf(key), 0, {}});
    }
    ++it->rows;
    it->sum.add(units);
}

// Column positions within a row of the program's column order.
int at(const QString &table, const QString &column)
{
    return int(schema::columns(table).indexOf(column));
}

// The positions of the tables in tablesInOrder().
enum TableIndex { kCardTable, kJournalTable, kCollectionTable, kOperatorTable };

void takeIn(Survey &s, int table, const OldTableReader::Row &row)
{
    ++s.rows[table];
    for (const QString &p : row.problems)
        s.problem(p);
    for (const QString &n : row.notes)
        s.note(n);
    const TableFill::Row &c = row.cells;
    switch (table) {
    case kCardTable: {
        static const int number = at(schema::kCards, QStringLiteral("卡号"));
        static const int balance = at(schema::kCards, QStringLiteral("金额"));
        const QByteArray key = keyOf(c[number]);
        auto it = s.cardRows.find(key);
        if (it == s.cardRows.end()) {
            s.cardOrder << key;
            it = s.cardRows.insert(key, {});
        }
        it->append({row.number, shownOf(c[number])});
        s.balances.insert(key, unitsOf(c[balance]));
        s.cardBalances.add(unitsOf(c[balance]));
        return;
    }
    case kJournalTable: {
        static const int number = at(schema::kJournal, QStringLiteral("卡号"));
        static const int amount = at(schema::kJournal, QStringLiteral("金额"));
        static const int received = at(schema::kJournal, QStringLiteral("实收金额"));
        tally(s.journalOrder, s.journalByCard, c[number], unitsOf(c[amount]));
        s.journalAmount.add(unitsOf(c[amount]));
        s.journalReceived.add(unitsOf(c[received]));
        return;
    }
    case kCollectionTable: {
        static const int handler = at(schema::kCollections, QStringLiteral("经手人"));
        static const int amount = at(schema::kCollections, QStringLiteral("金额"));
        tally(s.handlerOrder, s.collectionsByHandler, c[handler], unitsOf(c[amount]));
        s.collections.add(unitsOf(c[amount]));
        return;
    }
    default: {
        static const int id = at(schema::kOperators, QStringLiteral("操作员"));
        const QByteArray key = keyOf(c[id]);
        auto it = s.operatorRows.find(key);
        if (it == s.operatorRows.end()) {
            s.operatorOrder << key;
            it = s.operatorRows.insert(key, {});
        }
        it->append({row.number, shownOf(c[id])});
        if (shownOf(c[id]) == permissions::kAdministratorId)
            s.hasAdministrator = true;
        return;
    }
    }
}

// Keys held by more than one row: one refusal each, naming every row.
void repeated(Survey &s, const QList<QByteArray> &order, const QHash<QByteArray, QList<std::pair<qint64, QString>>> &rows,
              const QString &table, const QString &what)
{
    for (const QByteArray &key : order) {
        const auto &list = rows[key];
        if (list.size() < 2)
            continue;
        QStringList named;
        for (const auto &[position, shown] : list)
            named << QStringLiteral("“%1”（%2第 %3 行）").arg(shown, table).arg(position);
        s.problem(QStringLiteral("%1重复（只有字母大小写不同也是同一个%1）：").arg(what) + named.join(QStringLiteral("、")));
    }
}

// The old side of the report, from the survey.
ImportReport::Books oldBooks(const Survey &s)
{
    ImportReport::Books b;
    b.cards = s.rows[0];
    b.journalRows = s.rows[1];
    b.collectionRows = s.rows[2];
    b.operators = s.rows[3];
    b.cardBalances = s.cardBalances.money();
    b.journalAmount = s.journalAmount.money();
    b.journalReceived = s.journalReceived.money();
    b.collections = s.collections.money();
    for (const QByteArray &key : s.handlerOrder) {
        const Tally &t = s.collectionsByHandler[key];
        b.perOperator.append({t.shown, t.rows, t.sum.money()});
    }
    std::sort(b.perOperator.begin(), b.perOperator.end(),
              [](const auto &a, const auto &c) { return dialect::caselessKey(a.handler) < dialect::caselessKey(c.handler); });
    for (const QByteArray &key : s.cardOrder) {
        const qint64 balance = s.balances[key];
        const qint64 journal = s.journalByCard.value(key).sum.units;
        if (balance != journal)
            b.outOfBalance.append({s.cardRows[key].first().second, Money::fromUnits(balance), Money::fromUnits(journal),
                                   Money::fromUnits(balance - journal)});
    }
    for (const QByteArray &key : s.journalOrder) {
        if (s.cardRows.contains(key))
            continue;
        const Tally &t = s.journalByCard[key];
        b.journalWithoutCard.append({t.shown, t.rows, t.sum.money()});
    }
    return b;
}

// The program's side after the import: the ledger check and the sums it
// does not take.
Result<ImportReport::Books> importedBooks()
{
    const Result<LedgerReport> ledger = LedgerCheck::run();
    if (!ledger)
        return ledger.error();
    ImportReport::Books b;
    b.cards = ledger->cardCount;
    b.journalRows = ledger->journalRowCount;
    b.cardBalances = ledger->totalBalance;
    b.collections = ledger->collectionsTotal;
    b.outOfBalance = ledger->differences;
    b.journalWithoutCard = ledger->journalWithoutCard;
    const auto collectionRows = LedgerStore::rowCount(schema::kCollections);
    if (!collectionRows)
        return collectionRows.error();
    b.collectionRows = collectionRows.value();
    const auto operators = LedgerStore::rowCount(schema::kOperators);
    if (!operators)
        return operators.error();
    b.operators = operators.value();
    const auto journal = LedgerStore::journalTotals();
    if (!journal)
        return journal.error();
    b.journalAmount = journal->amount;
    b.journalReceived = journal->received;
    const auto handlers = LedgerStore::collectionsByHandler();
    if (!handlers)
        return handlers.error();
    for (const auto &h : handlers.value())
        b.perOperator.append({h.handler, h.rows, h.sum});
    return b;
}

// Inside the import's transaction: the counts and sums the database now
// holds against the old file's, with the administrator possibly added.
Status checkWritten(const ImportReport::Books &old, bool administratorAdded)
{
    const auto mismatch = [](const QString &what, const QString &expected, const QString &found) {
        return Error{QStringLiteral("写入后%1与旧文件不一致（旧文件 %2，数据库 %3），导入已撤销").arg(what, expected, found)};
    };
    const std::pair<QString, qint64> counts[] = {
        {schema::kCards, old.cards},
        {schema::kJournal, old.journalRows},
        {schema::kCollections, old.collectionRows},
        {schema::kOperators, old.operators + (administratorAdded ? 1 : 0)},
    };
    for (const auto &[table, expected] : counts) {
        const auto found = LedgerStore::rowCount(table);
        if (!found)
            return found.error();
        if (found.value() != expected)
            return mismatch(QStringLiteral("表“%1”的记录数").arg(table), QString::number(expected),
                            QString::number(found.value()));
    }
    const auto balances = LedgerStore::totalBalance();
    if (!balances)
        return balances.error();
    const auto journal = LedgerStore::journalTotals();
    if (!journal)
        return journal.error();
    const auto handlers = LedgerStore::collectionsByHandler();
    if (!handlers)
        return handlers.error();
    Sum collected;
    for (const auto &h : handlers.value())
        collected.add(h.sum.units());
    const std::tuple<QString, Money, Money> sums[] = {
        {QStringLiteral("卡信息.金额的合计"), old.cardBalances, balances.value()},
        {QStringLiteral("流水.金额的合计"), old.journalAmount, journal->amount},
        {QStringLiteral("流水.实收金额的合计"), old.journalReceived, journal->received},
        {QStringLiteral("收款记录.金额的合计"), old.collections, collected.money()},
    };
    for (const auto &[what, expected, found] : sums) {
        if (expected != found)
            return mismatch(what, expected.toString(), found.toString());
    }
    return {};
}

class Run {
public:
    explicit Run(const OldDataImport::Request &request)
        : m_request(request)
    {
        m_report.source = request.path;
        m_report.at = Clock::now();
        m_report.databasePath = Database::path();
    }

    ImportReport go();

private:
    // false: cancelled
    bool step(Stage stage, bool force = false)
    {
        ++m_done;
        if (!m_request.progress || (!force && m_done % kProgressStep != 0))
            return true;
        return m_request.progress(stage, m_done, m_total);
    }
    ImportReport finish(Outcome outcome, const QString &reason = QString())
    {
        m_report.outcome = outcome;
        if (!reason.isEmpty())
            m_report.refusals << reason;
        return m_report;
    }
    // The first reading; false when cancelled or the file cannot be read.
    bool survey(const JetFile &file);
    // The second reading, into the database; false when cancelled.
    Status write(const JetFile &file, bool *cancelled);

    const OldDataImport::Request &m_request;
    ImportReport m_report;
    Survey m_survey;
    qint64 m_done = 0;
    qint64 m_total = 0;
    QString m_error;
};

bool Run::survey(const JetFile &file)
{
    std::vector<std::unique_ptr<OldTableReader>> readers;
    for (const QString &table : tablesInOrder()) {
        auto reader = OldTableReader::open(file, table);
        if (!reader) {
            m_error = reader.errorText();
            return false;
        }
        m_total += reader.value()->recordedRows();
        readers.push_back(std::move(reader.value()));
    }
    for (int t = 0; t < int(readers.size()); ++t) {
        OldTableReader::Row row;
        for (;;) {
            const Result<bool> read = readers[t]->next(row);
            if (!read) {
                m_error = read.errorText();
                return false;
            }
            if (!read.value())
                break;
            takeIn(m_survey, t, row);
            if (!step(Stage::Reading))
                return false;
        }
    }
    if (m_request.progress && !m_request.progress(Stage::Reading, m_done, m_total))
        return false;
    repeated(m_survey, m_survey.cardOrder, m_survey.cardRows, schema::kCards, QStringLiteral("卡号"));
    repeated(m_survey, m_survey.operatorOrder, m_survey.operatorRows, schema::kOperators, QStringLiteral("操作员编号"));
    for (const Sum *sum : {&m_survey.cardBalances, &m_survey.journalAmount, &m_survey.journalReceived, &m_survey.collections}) {
        if (sum->overflow) {
            m_survey.problem(QStringLiteral("金额合计超出范围，旧版数据中的金额不可能是真实的"));
            break;
        }
    }
    return true;
}

Status Run::write(const JetFile &file, bool *cancelled)
{
    *cancelled = false;
    m_done = 0;
    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun;
    // Another counter may have booked since the question.
    if (!m_report.replaced) {
        const Result<bool> holds = ImportStore::holdsBookings();
        if (!holds)
            return holds.error();
        if (holds.value())
            return Error{OldDataImport::kHoldsBookings};
    }
    if (Status emptied = ImportStore::emptyTables(); !emptied)
        return emptied;
    for (const QString &table : tablesInOrder()) {
        auto reader = OldTableReader::open(file, table);
        if (!reader)
            return reader.error();
        TableFill fill(table);
        OldTableReader::Row row;
        for (;;) {
            const Result<bool> read = reader.value()->next(row);
            if (!read)
                return read.error();
            if (!read.value())
                break;
            // The file changed since the first reading.
            if (!row.problems.isEmpty())
                return Error{row.problems.first()};
            if (Status added = fill.add(row.cells); !added)
                return added;
            if (!step(Stage::Writing)) {
                *cancelled = true;
                return {};
            }
        }
        if (Status done = fill.finish(); !done)
            return done;
    }
    if (!m_survey.hasAdministrator) {
        OperatorRecord administrator;
        administrator.id = permissions::kAdministratorId;
        administrator.name = permissions::kAdministratorName;
        administrator.flags.fill(true);
        if (Status added = OperatorStore::insert(administrator); !added)
            return added;
        m_report.administratorAdded = true;
    }
    if (Status checked = checkWritten(m_report.old, m_report.administratorAdded); !checked)
        return checked;
    if (m_request.progress && !m_request.progress(Stage::Writing, m_total, m_total)) {
        *cancelled = true;
        return {};
    }
    return transaction.commit();
}

ImportReport Run::go()
{
    const Result<std::unique_ptr<JetFile>> file = JetFile::open(m_request.path);
    if (!file)
        return finish(Outcome::Refused, file.errorText());
    if (!survey(*file.value())) {
        if (!m_error.isEmpty())
            return finish(Outcome::Refused, m_error);
        return finish(Outcome::Cancelled);
    }
    m_report.old = oldBooks(m_survey);
    if (!m_survey.problems.isEmpty()) {
        m_report.refusals = m_survey.problems;
        if (m_survey.moreProblems > 0)
            m_report.refusals << QStringLiteral("……另有 %1 处问题没有列出").arg(m_survey.moreProblems);
        return finish(Outcome::Refused);
    }
    m_report.notes = m_survey.notes;
    if (m_survey.moreNotes > 0)
        m_report.notes << QStringLiteral("……另有 %1 处没有列出").arg(m_survey.moreNotes);

    const Result<bool> holds = ImportStore::holdsBookings();
    if (!holds)
        return finish(Outcome::Failed, holds.errorText());
    if (holds.value()) {
        if (!m_request.confirmReplacement || !m_request.confirmReplacement())
            return finish(Outcome::Refused, OldDataImport::kHoldsBookings);
        m_report.replaced = true;
        if (!DataMaintenance::serverKeepsBackups()) {
            const Result<QString> saved = DataMaintenance::safetyCopy(OldDataImport::kSafetyCopyLabel);
            if (!saved)
                return finish(Outcome::Failed,
                              QStringLiteral("无法先把当前数据保存到“backup”文件夹：") + saved.errorText());
            m_report.safetyCopy = saved.value();
        }
    }

    bool cancelled = false;
    Status written;
    {
        // Ends after the transaction: the usual cache again.
        const dialect::BulkWriteCache cache(Database::connection());
        written = write(*file.value(), &cancelled);
    }
    if (!written)
        return finish(Outcome::Failed, written.errorText());
    if (cancelled)
        return finish(Outcome::Cancelled);

    if (m_report.administratorAdded)
        m_report.notes << QStringLiteral("旧版数据中没有操作员 0001，保留了本程序的系统管理员 0001（没有密码，拥有全部权限）。");
    const Result<ImportReport::Books> after = importedBooks();
    if (!after)
        m_report.notes << QStringLiteral("导入已完成，但导入后的账目核对无法运行：") + after.errorText();
    else
        m_report.imported = after.value();
    return finish(Outcome::Imported);
}

} // namespace

ImportReport OldDataImport::run(const Request &request)
{
    return Run(request).go();
}
