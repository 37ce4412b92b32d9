#include "lists/sqllistmodel.h"

#include "base/money.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/schema.h"
#include "lists/bytekeys.h"
#include "lists/cellreader.h"
#include "lists/distincttexts.h"
#include "lists/findfilter.h"
#include "lists/keyedids.h"
#include "lists/largeblocks.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace {

const QString kIdColumn = QStringLiteral("id");

// The row count, the last id and the footer's figures, in one pass.
const QString kOpenStatement = QStringLiteral("SELECT COUNT(*), MAX(%1)%2 FROM %3%4");
// The ids of the listed rows in the list's order.
const QString kOrderStatement = QStringLiteral("SELECT %1 FROM %2 WHERE %3%4");
// Rows of one page of a sorted list, by their ids.
const QString kPageByIdsStatement = QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)");
// Rows of one page of a list in table order.
const QString kPageStatement = QStringLiteral("SELECT %1 FROM %2 WHERE %3%4%5");
// Where a row of a list in table order stands: the listed rows up to it.
const QString kRowOfIdStatement = QStringLiteral(
    "SELECT COUNT(*), SUM(CASE WHEN %1 = :row_id THEN 1 ELSE 0 END) FROM %2 WHERE %3 AND %1 <= :row_limit");
// A sort on text: the distinct values, ordered by the database as the list's
// order clause orders them.
const QString kRankTable = QStringLiteral("vadazored_order");
const QString kInsertRanks = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES %4");
const QString kReadRanks = QStringLiteral("SELECT %1 FROM %2%3");
const QString kDropRanks = QStringLiteral("DROP TABLE IF EXISTS %1");
constexpr qsizetype kMostRankedValues = 100000;
constexpr int kRanksPerInsert = 400;

// Where a listed row stands: the listed rows before it.
const QString kCountBeforeStatement = QStringLiteral("SELECT COUNT(*) FROM %2 WHERE %3 AND %1 < :found_id");
// The searched columns of the listed rows, for a find.
const QString kScanStatement = QStringLiteral("SELECT %1 FROM %2 WHERE %3%4%5");

} // namespace

SqlListModel::SqlListModel(QString table, QList<Column> columns, QList<FooterCell> footer, QObject *parent)
    : ListModel(std::move(columns), std::move(footer), parent)
    , m_table(std::move(table))
{
}

QString SqlListModel::selectList() const
{
    QString list = schema::quoted(kIdColumn);
    for (const Column &c : m_columns)
        list += QStringLiteral(", ") + schema::quoted(c.field);
    return list;
}

QString SqlListModel::orderClause(bool reversed) const
{
    return orderClause(m_sortKeys, reversed);
}

QString SqlListModel::orderClause(const QList<SortKey> &keys, bool reversed) const
{
    // Every key reversed, the id too, gives exactly the reverse order (the
    // rows without a value included). Text sorts as a Chinese reader
    // expects (pinyin); amounts, dates and times by their value.
    auto direction = [reversed](Qt::SortOrder order) {
        const bool ascending = (order == Qt::AscendingOrder) != reversed;
        return ascending ? QStringLiteral(" ASC, ") : QStringLiteral(" DESC, ");
    };
    QString order = QStringLiteral(" ORDER BY ");
    for (const SortKey &k : keys) {
        const Column &column = m_columns[k.column];
        const QString quoted = schema::quoted(column.field);
        order += (column.kind == Kind::Text ? dialect::textOrder(quoted) : quoted) + direction(k.order);
    }
    return order + schema::quoted(kIdColumn) + (reversed ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
}

QString SqlListModel::listCondition(const ListFilter &filter, bool idBoundPerRow) const
{
    // A unary plus keeps the engine from reading by the id's range: a read
    // of every listed row's id and one column then goes through an index on
    // that column where there is one (its pages a fraction of the table's,
    // its rows in the column's order), otherwise through the whole table.
    const QString top = (idBoundPerRow ? QStringLiteral("+") : QString()) + schema::quoted(kIdColumn)
        + QStringLiteral(" <= :list_top");
    return filter.condition().isEmpty() ? top : u'(' + filter.condition() + QStringLiteral(") AND ") + top;
}

QList<sql::Binding> SqlListModel::listBindings(const ListFilter &filter, qint64 top) const
{
    QList<sql::Binding> bindings = filter.bindings();
    bindings.append({QStringLiteral(":list_top"), top});
    return bindings;
}

void SqlListModel::dropCache() const
{
    m_pages.clear();
    m_recent.clear();
}

Status SqlListModel::open(const ListFilter &filter, const Feedback &feedback)
{
    const auto loaded = load(filter, m_sortKeys, feedback);
    if (loaded && !loaded.value())
        return {}; // cancelled: the list stays as it was
    m_filter = filter;
    if (!loaded) {
        reset();
        return loaded.error();
    }
    apply(std::move(*loaded.value()), m_sortKeys);
    return {};
}

Status SqlListModel::rerun(const Feedback &feedback)
{
    return open(m_filter, feedback);
}

void SqlListModel::reset()
{
    beginResetModel();
    dropCache();
    m_open = false;
    m_rowCount = 0;
    m_count = 0;
    m_top = 0;
    m_orderedIds.clear();
    m_footerValues.clear();
    endResetModel();
    emit reopened();
}

void SqlListModel::close()
{
    reset();
}

void SqlListModel::apply(Loaded loaded, const QList<SortKey> &keys)
{
    beginResetModel();
    dropCache();
    m_sortKeys = keys;
    m_count = loaded.count;
    m_top = loaded.top;
    m_footerValues = std::move(loaded.footerValues);
    m_orderedIds = std::move(loaded.orderedIds);
    m_rowCount = keys.isEmpty() ? m_count : static_cast<int>(m_orderedIds.size());
    m_open = true;
    endResetModel();
    emit reopened();
}

Result<std::optional<SqlListModel::Loaded>> SqlListModel::load(const ListFilter &filter, const QList<SortKey> &keys,
                                                               const Feedback &feedback) const
{
    if (filter.isRejected())
        return Error{filter.error()};

    QString aggregates;
    for (int i = 0; i < m_footer.size(); ++i) {
        const QString field = schema::quoted(m_columns[i].field);
        if (m_footer[i].kind == Footer::CountNonNull)
            aggregates += QStringLiteral(", COUNT(%1)").arg(field);
        else if (m_footer[i].kind == Footer::Sum)
            aggregates += QStringLiteral(", SUM(%1)").arg(field);
    }
    const QString statement = kOpenStatement.arg(schema::quoted(kIdColumn), aggregates, schema::quoted(m_table),
                                                 filter.whereClause());
    auto q = sql::run(statement, filter.bindings());
    if (!q)
        return q.error();
    if (!q.value().next())
        return Error{QStringLiteral("无法读取列表")};
    Loaded loaded;
    const qlonglong count = q.value().value(0).toLongLong();
    loaded.top = q.value().value(1).toLongLong();
    int next = 2;
    for (int i = 0; i < m_footer.size(); ++i) {
        if (m_footer[i].kind == Footer::CountNonNull || m_footer[i].kind == Footer::Sum)
            loaded.footerValues.append(q.value().value(next++));
        else
            loaded.footerValues.append(QVariant());
    }
    q.value().finish();
    if (count > std::numeric_limits<int>::max())
        return Error{QStringLiteral("列表的行数太多")};
    loaded.count = static_cast<int>(count);

    if (!keys.isEmpty() && loaded.count > 0) {
        auto order = readOrder(filter, loaded.top, keys, feedback);
        if (!order)
            return order.error();
        if (!order.value())
            return std::optional<Loaded>();
        loaded.orderedIds = std::move(*order.value());
    }
    return std::optional<Loaded>(std::move(loaded));
}

namespace {

// The order-keeping number of a stored amount, day or time; nullopt when the
// value has a form this does not know (the database sorts it then).
std::optional<quint64> sortKey(const RowCursor &row, int column, ListModel::Kind kind)
{
    if (kind == ListModel::Kind::Money)
        return quint64(row.integer(column)) ^ (quint64(1) << 63);
    const QByteArrayView bytes = row.utf8(column);
    if (kind == ListModel::Kind::Date) {
        // yyyy-MM-dd: as the number yyyyMMdd.
        if (bytes.size() != 10 || bytes[4] != '-' || bytes[7] != '-')
            return std::nullopt;
        quint64 number = 0;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
            if (bytes[i] < '0' || bytes[i] > '9')
                return std::nullopt;
            number = number * 10 + quint64(bytes[i] - '0');
        }
        return number;
    }
    // A short text (a time, HH:mm:ss): its bytes in order, as the
    // database compares them.
    if (bytes.size() > 8)
        return std::nullopt;
    quint64 packed = 0;
    for (int i = 0; i < 8; ++i)
        packed = (packed << 8) | (i < bytes.size() ? quint8(bytes[i]) : 0);
    return packed;
}

// The place of each distinct value (by its index among them; no value at
// noValue) in the order the database gives them: the values are put in a
// table of this connection's own, ordered with the list's order clause.
Result<std::vector<quint32>> rankValues(ReadingConnection &connection, const QString &table, const QString &field,
                                        const QString &order, const bytekeys::Map<quint32> &values,
                                        std::optional<quint32> noValue)
{
    const QString id = schema::quoted(QStringLiteral("id"));
    auto run = [&](const QString &statement, const QList<sql::Binding> &bindings = {}) -> Status {
        auto done = connection.query(statement, bindings);
        if (!done)
            return done.error();
        const Result<bool> stepped = done.value()->next();
        return stepped ? Status() : Status(stepped.error());
    };
    (void)run(kDropRanks.arg(table));
    if (Status created = run(dialect::createTemporaryTextTable(table, id, field)); !created)
        return created.error();
    std::vector<std::pair<quint32, QVariant>> rows;
    rows.reserve(static_cast<size_t>(values.size()) + 1);
    for (const auto &[bytes, index] : values)
        rows.emplace_back(index, QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    if (noValue)
        rows.emplace_back(*noValue, QVariant());
    Status filled;
    for (size_t first = 0; first < rows.size() && filled; first += kRanksPerInsert) {
        QStringList tuples;
        QList<sql::Binding> bindings;
        for (size_t i = first; i < std::min(rows.size(), first + kRanksPerInsert); ++i) {
            const QString n = QString::number(i - first);
            tuples << QStringLiteral("(:i%1, :v%1)").arg(n);
            bindings.append({QStringLiteral(":i") + n, qlonglong(rows[i].first)});
            bindings.append({QStringLiteral(":v") + n, rows[i].second});
        }
        filled = run(kInsertRanks.arg(table, id, field, tuples.join(QStringLiteral(", "))), bindings);
    }
    std::vector<quint32> rank(rows.size(), 0);
    if (filled) {
        auto ordered = connection.query(kReadRanks.arg(id, table, order));
        if (!ordered) {
            filled = ordered.error();
        } else {
            for (quint32 place = 0;; ++place) {
                const Result<bool> read = ordered.value()->next();
                if (!read) {
                    filled = read.error();
                    break;
                }
                if (!read.value())
                    break;
                const qint64 index = ordered.value()->integer(0);
                if (index >= 0 && index < qint64(rank.size()))
                    rank[static_cast<size_t>(index)] = place;
            }
        }
    }
    (void)run(kDropRanks.arg(table));
    if (!filled)
        return filled.error();
    return rank;
}

// Distinct texts in the list's order, worked out here with the engine's own
// keys: each text's number in that order, and for each whether the keys make
// it equal to the one before (the two then share a place, as the engine ties
// them). The texts come in the order of their bytes (byBytes), which is
// theirs when they are alike (card numbers: digits): each is compared with
// the one before, and only when the two orders differ are the keys worked
// out. textOf(n, room) gives text n, in room where it is not held elsewhere.
// nullopt when a text cannot be sorted (the database then says why) or when
// cancelled.
struct TextPlaces {
    std::vector<quint32> order;
    std::vector<bool> tiedWithBefore;
};
using TextRoom = std::array<char, 8>;

template<typename TextOf>
std::optional<TextPlaces> placeTexts(dialect::TextOrderKeys &keys, std::vector<quint32> byBytes, const TextOf &textOf,
                                     const std::function<bool()> &cancelled)
{
    const auto count = quint32(byBytes.size());
    TextPlaces places{std::move(byBytes), std::vector<bool>(count, false)};
    std::vector<quint32> &order = places.order;
    bool byteOrderHolds = true;
    TextRoom before{};
    TextRoom here{};
    for (quint32 i = 1; i < count; ++i) {
        const std::optional<int> compared = keys.compare(textOf(order[i - 1], before), textOf(order[i], here));
        if (!compared)
            return std::nullopt;
        if (*compared > 0) {
            byteOrderHolds = false;
            break;
        }
        places.tiedWithBefore[i] = *compared == 0;
        if ((i & 0xFFFF) == 0 && cancelled())
            return std::nullopt;
    }
    if (byteOrderHolds)
        return places;
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 12);
    std::vector<qsizetype> starts(size_t(count) + 1, 0);
    for (quint32 n = 0; n < count; ++n) {
        if (!keys.append(textOf(n, here), bytes))
            return std::nullopt;
        starts[n + 1] = bytes.size();
        if ((n & 0xFFFF) == 0 && cancelled())
            return std::nullopt;
    }
    const auto key = [&](quint32 n) {
        return std::string_view(bytes.constData() + starts[n], size_t(starts[n + 1] - starts[n]));
    };
    for (quint32 n = 0; n < count; ++n)
        order[n] = n;
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return key(a) < key(b); });
    for (quint32 i = 1; i < count; ++i)
        places.tiedWithBefore[i] = key(order[i]) == key(order[i - 1]);
    return places;
}

// The place in the list's order of each distinct text (by its number + 1;
// 0: no value), texts the engine's keys make equal in one place. Going up,
// no value first; going down, the other way round. nullopt when a text
// cannot be sorted or when cancelled.
std::optional<std::vector<quint32>> rankHere(dialect::TextOrderKeys &keys, const DistinctTexts &values,
                                             bool descending, const std::function<bool()> &cancelled)
{
    const quint32 count = values.size();
    const auto bytesOf = [&values](quint32 n) {
        const QByteArrayView text = values.text(n);
        return std::string_view(text.data(), size_t(text.size()));
    };
    std::vector<quint32> byBytes(count);
    {
        // By bytes: the first eight as a number, then the rest.
        struct Head {
            quint64 head;
            quint32 number;
        };
        std::vector<Head> heads(count);
        for (quint32 n = 0; n < count; ++n) {
            const QByteArrayView text = values.text(n);
            quint64 head = 0;
            for (qsizetype i = 0; i < 8; ++i)
                head = (head << 8) | (i < text.size() ? quint8(text[i]) : 0);
            heads[n] = {head, n};
        }
        std::sort(heads.begin(), heads.end(), [&](const Head &a, const Head &b) {
            return a.head != b.head ? a.head < b.head : bytesOf(a.number) < bytesOf(b.number);
        });
        for (quint32 i = 0; i < count; ++i)
            byBytes[i] = heads[i].number;
    }
    if (cancelled())
        return std::nullopt;
    const std::optional<TextPlaces> places =
        placeTexts(keys, std::move(byBytes), [&values](quint32 n, TextRoom &) { return values.text(n); }, cancelled);
    if (!places)
        return std::nullopt;
    std::vector<quint32> rank(size_t(count) + 1, 0);
    quint32 place = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (i > 0 && !places->tiedWithBefore[i])
            ++place;
        rank[places->order[i] + 1] = place + 1;
    }
    if (descending) {
        const quint32 last = count == 0 ? 0 : place + 1;
        for (quint32 &r : rank)
            r = last - r;
    }
    return rank;
}

// A short text (at most eight bytes, none of them zero) as a number whose
// order is the order of its bytes (as memcmp, then the shorter first): its
// bytes from the highest down, zeros after them. No value is 0 and the empty
// text 1, below every other text. nullopt for any other text.
constexpr quint64 kNoTextKey = 0;
constexpr quint64 kEmptyTextKey = 1;
constexpr qsizetype kShortText = 8;

std::optional<quint64> shortTextKey(QByteArrayView bytes)
{
    if (bytes.size() > kShortText)
        return std::nullopt;
    if (bytes.isEmpty())
        return kEmptyTextKey;
    quint64 key = 0;
    for (qsizetype i = 0; i < kShortText; ++i) {
        const quint8 byte = i < bytes.size() ? quint8(bytes[i]) : 0;
        if (byte == 0 && i < bytes.size())
            return std::nullopt;
        key = (key << 8) | byte;
    }
    return key;
}

// The text of a short text's number (not no value), in room.
QByteArrayView shortText(quint64 key, TextRoom &room)
{
    if (key == kEmptyTextKey)
        return {};
    qsizetype length = 0;
    while (length < kShortText && quint8(key >> (56 - 8 * length)) != 0) {
        room[size_t(length)] = char(quint8(key >> (56 - 8 * length)));
        ++length;
    }
    return {room.data(), length};
}

// The ids of rows of short texts, sorted by their numbers with rows of one
// number in id order, in the list's order: no value first going up, last
// going down; texts the engine ties in one place, their rows by id.
// nullopt when a text cannot be sorted or when cancelled.
std::optional<std::vector<qint64>> placeShortTextRows(dialect::TextOrderKeys &keys, const std::vector<KeyedId> &rows,
                                                      bool descending, const std::function<bool()> &cancelled)
{
    // The rows of each distinct value, one after the other: where each
    // value's rows start, and the end of all.
    std::vector<size_t> starts;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r == 0 || rows[r].key != rows[r - 1].key)
            starts.push_back(r);
    }
    starts.push_back(rows.size());
    const bool noValue = !rows.empty() && rows.front().key == kNoTextKey;
    const size_t firstText = noValue ? 1 : 0;
    const auto count = quint32(starts.size() - 1 - firstText);
    std::vector<quint32> byBytes(count);
    for (quint32 n = 0; n < count; ++n)
        byBytes[n] = n;
    const auto textOf = [&](quint32 n, TextRoom &room) { return shortText(rows[starts[firstText + n]].key, room); };
    const std::optional<TextPlaces> places = placeTexts(keys, std::move(byBytes), textOf, cancelled);
    if (!places)
        return std::nullopt;
    std::vector<qint64> ids;
    largeblocks::reserve(ids, rows.size());
    const auto placeValue = [&](size_t value) {
        for (size_t r = starts[value]; r < starts[value + 1]; ++r)
            ids.push_back(rows[r].id);
    };
    // The texts of one place (order[first] to order[end - 1]): their rows by id.
    const auto placeTied = [&](quint32 first, quint32 end) {
        const size_t from = ids.size();
        for (quint32 i = first; i < end; ++i)
            placeValue(firstText + places->order[i]);
        if (end - first > 1)
            std::sort(ids.begin() + qsizetype(from), ids.end());
    };
    std::vector<quint32> placeStarts; // where each place starts in order, and the end
    for (quint32 i = 0; i < count; ++i) {
        if (i == 0 || !places->tiedWithBefore[i])
            placeStarts.push_back(i);
    }
    placeStarts.push_back(count);
    const size_t placeCount = placeStarts.size() - 1;
    if (noValue && !descending)
        placeValue(0);
    for (size_t k = 0; k < placeCount; ++k) {
        const size_t p = descending ? placeCount - 1 - k : k;
        placeTied(placeStarts[p], placeStarts[p + 1]);
    }
    if (noValue && descending)
        placeValue(0);
    return ids;
}

// The ids of rows in the order of their places (row r at place
// rank[numbers[r]]), equal places by id.
void placeRows(const std::vector<quint32> &rowIds, const std::vector<quint32> &numbers,
               const std::vector<quint32> &rank, bool inIdOrder, std::vector<qint64> &ids)
{
    // A counting sort, which keeps the rows of one place in the order they
    // were read.
    quint32 places = 0;
    for (quint32 r : rank)
        places = std::max(places, r + 1);
    std::vector<size_t> start(size_t(places) + 1, 0);
    for (quint32 n : numbers)
        ++start[rank[n] + 1];
    for (size_t p = 1; p < start.size(); ++p)
        start[p] += start[p - 1];
    largeblocks::reserve(ids, rowIds.size());
    ids.assign(rowIds.size(), 0);
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t r = 0; r < rowIds.size(); ++r)
        ids[next[rank[numbers[r]]]++] = rowIds[r];
    if (!inIdOrder) {
        for (size_t p = 0; p + 1 < start.size(); ++p)
            std::sort(ids.begin() + qsizetype(start[p]), ids.begin() + qsizetype(start[p + 1]));
    }
}

} // namespace

Result<std::optional<std::vector<qint64>>> SqlListModel::readOrder(const ListFilter &filter, qint64 top,
                                                                   const QList<SortKey> &keys,
                                                                   const Feedback &feedback) const
{
    // A sort on one column is ordered here, which is much quicker than the
    // database's sort of millions of rows: amounts, days and times by their
    // value; a text by the rank of its value among the distinct values,
    // ordered here with the engine's own keys where the program knows them
    // (SQLite), otherwise by the database as its order clause orders the
    // list (its collation). A sort on several columns, or on a server's text
    // of very many values, is the database's.
    const bool sortHere = keys.size() == 1 && top < qint64(std::numeric_limits<quint32>::max());
    const QString statement = sortHere
        ? kScanStatement.arg(schema::quoted(kIdColumn) + QStringLiteral(", ")
                                 + schema::quoted(m_columns[keys[0].column].field),
                             schema::quoted(m_table), listCondition(filter, true), QString(), QString())
        : kOrderStatement.arg(schema::quoted(kIdColumn), schema::quoted(m_table), listCondition(filter),
                              orderClause(keys, false));
    const QString field = sortHere ? schema::quoted(m_columns[keys[0].column].field) : QString();
    const QString rankTable = schema::quoted(kRankTable);
    const QString rankOrder = orderClause(keys, false);
    const qint64 expectedRows = std::max<qint64>(m_count, 0);
    const QList<sql::Binding> bindings = listBindings(filter, top);
    std::vector<qint64> ids;
    const auto outcome = backgroundread::run(
        [&](backgroundread::Context &context) -> Status {
            auto cursor = context.connection.queryEvery(statement, bindings);
            if (!cursor)
                return cursor.error();
            RowCursor &row = *cursor.value();
            std::unique_ptr<dialect::TextOrderKeys> keysHere;
            if (sortHere && m_columns[keys[0].column].kind == Kind::Text)
                keysHere = dialect::textOrderKeys();
            if (keysHere) {
                // Text in an order known here. While every text is short,
                // each row's text as a number in the order of its bytes,
                // the rows sorted by it; from the first longer text on, each
                // row's value numbered among the distinct values met (0: no
                // value), then each number's place in the order.
                std::vector<KeyedId> shortRows;
                largeblocks::reserve(shortRows, static_cast<size_t>(expectedRows));
                bool allShort = true;
                std::vector<quint32> rowIds;
                std::vector<quint32> numbers;
                DistinctTexts values;
                bool inIdOrder = true;
                bool inKeyOrder = true;
                quint32 lastId = 0;
                size_t rowsRead = 0;
                for (;;) {
                    const Result<bool> read = row.next();
                    if (!read)
                        return read.error();
                    if (!read.value())
                        break;
                    const auto id = quint32(row.integer(0));
                    inIdOrder = inIdOrder && (rowsRead == 0 || lastId < id);
                    lastId = id;
                    if ((++rowsRead & 0x3FF) == 0)
                        context.done.store(static_cast<qint64>(rowsRead));
                    if (allShort) {
                        const std::optional<quint64> key =
                            row.isNull(1) ? std::optional<quint64>(kNoTextKey) : shortTextKey(row.utf8(1));
                        if (key) {
                            // An index on the column gives the rows in its
                            // order already, equal values by id.
                            inKeyOrder = inKeyOrder
                                && (shortRows.empty() || shortRows.back().key < *key
                                    || (shortRows.back().key == *key && shortRows.back().id < id));
                            shortRows.push_back({*key, id});
                            continue;
                        }
                        allShort = false;
                        largeblocks::reserve(rowIds, static_cast<size_t>(expectedRows));
                        largeblocks::reserve(numbers, static_cast<size_t>(expectedRows));
                        TextRoom room{};
                        for (const KeyedId &earlier : shortRows) {
                            rowIds.push_back(earlier.id);
                            numbers.push_back(earlier.key == kNoTextKey
                                                  ? 0
                                                  : values.numberOf(shortText(earlier.key, room)) + 1);
                        }
                        shortRows = {};
                    }
                    rowIds.push_back(id);
                    numbers.push_back(row.isNull(1) ? 0 : values.numberOf(row.utf8(1)) + 1);
                }
                cursor.value().reset();
                const auto cancelled = [&context] { return context.cancelled(); };
                if (allShort) {
                    if (!inKeyOrder) {
                        keyedids::sortByKey(shortRows);
                        if (!inIdOrder)
                            keyedids::sortTiesById(shortRows);
                    }
                    if (context.cancelled())
                        return Error{QStringLiteral("interrupted")};
                    std::optional<std::vector<qint64>> placed =
                        placeShortTextRows(*keysHere, shortRows, keys[0].order == Qt::DescendingOrder, cancelled);
                    if (context.cancelled())
                        return Error{QStringLiteral("interrupted")};
                    if (placed) {
                        ids = std::move(*placed);
                        return {};
                    }
                    shortRows = {};
                }
                values.dropLookup();
                const std::optional<std::vector<quint32>> rank =
                    allShort ? std::nullopt
                             : rankHere(*keysHere, values, keys[0].order == Qt::DescendingOrder, cancelled);
                if (context.cancelled())
                    return Error{QStringLiteral("interrupted")};
                if (rank) {
                    values = {};
                    placeRows(rowIds, numbers, *rank, inIdOrder, ids);
                    return {};
                }
                // A text that cannot be sorted: the database sorts, and says
                // why it cannot.
                const QString ordered = kOrderStatement.arg(schema::quoted(kIdColumn), schema::quoted(m_table),
                                                             listCondition(filter), orderClause(keys, false));
                cursor = context.connection.queryEvery(ordered, bindings);
                if (!cursor)
                    return cursor.error();
            } else if (sortHere) {
                const Kind kind = m_columns[keys[0].column].kind;
                // The rows with a value, each with its value's number; the
                // rows without one.
                std::vector<KeyedId> entries;
                largeblocks::reserve(entries, static_cast<size_t>(expectedRows));
                std::vector<quint32> noValueIds;
                bool inIdOrder = true;
                bool inKeyOrder = kind != Kind::Text;
                // Text: the distinct values met, each with its place in the
                // list of them (no value among them too).
                bytekeys::Map<quint32> values;
                std::optional<quint32> noValue;
                // Where the engine sorts no value as the empty text, the two
                // are one value, their rows by id.
                const bool noValueSortsAsEmpty = dialect::textOrderTiesNoValueWithEmpty();
                bool known = true;
                for (;;) {
                    const Result<bool> read = row.next();
                    if (!read)
                        return read.error();
                    if (!read.value())
                        break;
                    KeyedId entry{0, quint32(row.integer(0))};
                    inIdOrder = inIdOrder && (entries.empty() || entries.back().id < entry.id)
                        && (noValueIds.empty() || noValueIds.back() < entry.id);
                    if (kind == Kind::Text) {
                        if (row.isNull(1) && !noValueSortsAsEmpty) {
                            if (!noValue)
                                noValue = quint32(values.size());
                            entry.key = *noValue;
                        } else {
                            const std::string_view bytes =
                                row.isNull(1) ? std::string_view() : bytekeys::view(row.utf8(1));
                            const auto seen = values.find(bytes);
                            if (seen != values.end()) {
                                entry.key = seen->second;
                            } else {
                                if (qsizetype(values.size()) >= kMostRankedValues) {
                                    known = false;
                                    break;
                                }
                                entry.key = quint32(values.size() + (noValue ? 1 : 0));
                                values.emplace(std::string(bytes), quint32(entry.key));
                            }
                        }
                    } else if (row.isNull(1)) {
                        noValueIds.push_back(entry.id);
                        continue;
                    } else {
                        const std::optional<quint64> key = sortKey(row, 1, kind);
                        if (!key) {
                            known = false;
                            break;
                        }
                        entry.key = *key;
                        inKeyOrder = inKeyOrder
                            && (entries.empty() || entries.back().key < entry.key
                                || (entries.back().key == entry.key && entries.back().id < entry.id));
                    }
                    entries.push_back(entry);
                    if ((entries.size() & 0x3FF) == 0)
                        context.done.store(static_cast<qint64>(entries.size() + noValueIds.size()));
                }
                cursor.value().reset();
                // A standby holds no table of the connection's own to rank
                // the values in: there the database sorts.
                if (known && kind == Kind::Text && context.connection.onStandby())
                    known = false;
                if (known && kind == Kind::Text) {
                    // The database orders the distinct values; each row's key
                    // becomes its value's place in that order.
                    auto ranked = rankValues(context.connection, rankTable, field, rankOrder, values, noValue);
                    if (!ranked)
                        return ranked.error();
                    const std::vector<quint32> &rank = ranked.value();
                    for (KeyedId &e : entries)
                        e.key = rank[static_cast<size_t>(e.key)];
                }
                if (known) {
                    const bool ascending = kind == Kind::Text || keys[0].order == Qt::AscendingOrder;
                    // As the database orders: no value first going up, last
                    // going down; equal values by id. The rows are sorted
                    // going up (unless an index gave them so), and read
                    // from the last value back going down.
                    if (!inKeyOrder) {
                        keyedids::sortByKey(entries);
                        if (!inIdOrder)
                            keyedids::sortTiesById(entries);
                    }
                    if (!inIdOrder)
                        std::sort(noValueIds.begin(), noValueIds.end());
                    if (context.cancelled())
                        return Error{QStringLiteral("interrupted")};
                    largeblocks::reserve(ids, entries.size() + noValueIds.size());
                    if (ascending) {
                        ids.insert(ids.end(), noValueIds.begin(), noValueIds.end());
                        for (const KeyedId &e : entries)
                            ids.push_back(e.id);
                    } else {
                        for (size_t end = entries.size(); end > 0;) {
                            size_t first = end - 1;
                            while (first > 0 && entries[first - 1].key == entries[end - 1].key)
                                --first;
                            for (size_t e = first; e < end; ++e)
                                ids.push_back(entries[e].id);
                            end = first;
                        }
                        ids.insert(ids.end(), noValueIds.begin(), noValueIds.end());
                    }
                    return {};
                }
                // A value of a form not known here: the database sorts.
                entries = {};
                noValueIds = {};
                const QString ordered = kOrderStatement.arg(schema::quoted(kIdColumn), schema::quoted(m_table),
                                                             listCondition(filter), orderClause(keys, false));
                cursor = context.connection.queryEvery(ordered, bindings);
                if (!cursor)
                    return cursor.error();
            }
            RowCursor &ordered = *cursor.value();
            for (;;) {
                const Result<bool> read = ordered.next();
                if (!read)
                    return read.error();
                if (!read.value())
                    return {};
                ids.push_back(ordered.integer(0));
                if ((ids.size() & 0x3FF) == 0)
                    context.done.store(static_cast<qint64>(ids.size()));
            }
        },
        feedback);
    if (!outcome)
        return outcome.error();
    if (outcome.value() == backgroundread::Outcome::Cancelled)
        return std::optional<std::vector<qint64>>();
    return std::optional<std::vector<qint64>>(std::move(ids));
}

Status SqlListModel::setSortKeys(const QList<SortKey> &keys, const Feedback &feedback)
{
    for (const SortKey &k : keys) {
        if (k.column < 0 || k.column >= m_columns.size())
            return Error{QStringLiteral("无效的排序列")};
    }
    if (!m_open) {
        m_sortKeys = keys;
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_columns.size()) - 1);
        return {};
    }
    if (m_sortReruns) {
        const auto loaded = load(m_filter, keys, feedback);
        if (!loaded) {
            m_sortKeys = keys;
            reset();
            return loaded.error();
        }
        if (loaded.value())
            apply(std::move(*loaded.value()), keys);
        return {};
    }
    // The rows listed at the opening, in the new order; the footer stays.
    Loaded loaded;
    loaded.count = m_count;
    loaded.top = m_top;
    loaded.footerValues = m_footerValues;
    if (!keys.isEmpty() && m_count > 0) {
        auto order = readOrder(m_filter, m_top, keys, feedback);
        if (!order)
            return order.error();
        if (!order.value())
            return {};
        loaded.orderedIds = std::move(*order.value());
    }
    apply(std::move(loaded), keys);
    return {};
}

Status SqlListModel::toggleSort(int column, bool addKey, const Feedback &feedback)
{
    return setSortKeys(toggledKeys(column, addKey), feedback);
}

Result<SqlListModel::Page> SqlListModel::fetchPage(int index) const
{
    const int first = index * kPageSize;
    const int count = std::min(kPageSize, m_rowCount - first);
    Page page;
    if (count <= 0)
        return page;
    const int width = static_cast<int>(m_columns.size());

    auto readRows = [&](QSqlQuery &q, QHash<qint64, qsizetype> *slotOfId) {
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            qsizetype slot;
            if (slotOfId) {
                const auto it = slotOfId->constFind(id);
                if (it == slotOfId->constEnd())
                    continue;
                slot = it.value();
            } else {
                slot = static_cast<qsizetype>(page.ids.size());
                page.ids.push_back(id);
                page.cells.resize(page.ids.size() * width);
            }
            for (int c = 0; c < width; ++c)
                page.cells[slot * width + c] = stored(q.value(c + 1), m_columns[c].kind);
        }
    };

    if (!m_sortKeys.isEmpty()) {
        // Sorted: the page's ids are known; read those rows.
        QString placeholders;
        QList<sql::Binding> bindings;
        QHash<qint64, qsizetype> slotOfId;
        page.ids.assign(m_orderedIds.begin() + first, m_orderedIds.begin() + first + count);
        page.cells.resize(page.ids.size() * width);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral(":i%1").arg(i);
            placeholders += (i ? QStringLiteral(", ") : QString()) + name;
            bindings.append({name, page.ids[i]});
            slotOfId.insert(page.ids[i], i);
        }
        const QString statement = kPageByIdsStatement.arg(selectList(), schema::quoted(m_table),
                                                          schema::quoted(kIdColumn), placeholders);
        auto q = sql::run(statement, bindings);
        if (!q)
            return q.error();
        readRows(q.value(), &slotOfId);
        return page;
    }

    // In table order: continue after the previous page when it is at hand,
    // otherwise skip to the page's first row.
    QString condition = listCondition(m_filter);
    QList<sql::Binding> bindings = listBindings(m_filter, m_top);
    QString tail;
    const auto previous = m_pages.constFind(index - 1);
    if (index > 0 && previous != m_pages.constEnd() && !previous->ids.empty()) {
        condition += QStringLiteral(" AND ") + schema::quoted(kIdColumn) + QStringLiteral(" > :after_id");
        bindings.append({QStringLiteral(":after_id"), previous->ids.back()});
        tail = QStringLiteral(" LIMIT :page_rows");
    } else {
        tail = QStringLiteral(" LIMIT :page_rows OFFSET :page_first");
        bindings.append({QStringLiteral(":page_first"), first});
    }
    bindings.append({QStringLiteral(":page_rows"), count});
    const QString statement = kPageStatement.arg(selectList(), schema::quoted(m_table), condition,
                                                 orderClause(), tail);
    auto q = sql::run(statement, bindings);
    if (!q)
        return q.error();
    readRows(q.value(), nullptr);
    return page;
}

const SqlListModel::Page *SqlListModel::page(int index) const
{
    auto it = m_pages.find(index);
    if (it != m_pages.end()) {
        if (m_recent.front() != index) {
            m_recent.remove(index);
            m_recent.push_front(index);
        }
        return &it.value();
    }
    auto fetched = fetchPage(index);
    if (!fetched) {
        emit readFailed(fetched.errorText());
        return nullptr;
    }
    while (m_pages.size() >= kCachedPages && !m_recent.empty()) {
        m_pages.remove(m_recent.back());
        m_recent.pop_back();
    }
    m_recent.push_front(index);
    return &m_pages.insert(index, std::move(fetched).value()).value();
}

QVariant SqlListModel::value(int row, int column) const
{
    if (!m_open || row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size())
        return {};
    const Page *p = page(row / kPageSize);
    const size_t slot = static_cast<size_t>(row % kPageSize);
    if (!p || slot >= p->ids.size())
        return {};
    return p->cells[slot * m_columns.size() + column];
}

qint64 SqlListModel::rowId(int row) const
{
    if (!m_open || row < 0 || row >= m_rowCount)
        return -1;
    if (!m_sortKeys.isEmpty())
        return m_orderedIds[static_cast<size_t>(row)];
    const Page *p = page(row / kPageSize);
    const size_t slot = static_cast<size_t>(row % kPageSize);
    return p && slot < p->ids.size() ? p->ids[slot] : -1;
}

int SqlListModel::rowOfId(qint64 id) const
{
    if (!m_open || id < 0)
        return -1;
    if (!m_sortKeys.isEmpty()) {
        const auto it = std::find(m_orderedIds.begin(), m_orderedIds.end(), id);
        return it == m_orderedIds.end() ? -1 : static_cast<int>(it - m_orderedIds.begin());
    }
    // In table order: the listed rows before it.
    QList<sql::Binding> bindings = listBindings(m_filter, m_top);
    bindings.append({QStringLiteral(":row_id"), id});
    bindings.append({QStringLiteral(":row_limit"), id});
    const QString statement = kRowOfIdStatement.arg(schema::quoted(kIdColumn), schema::quoted(m_table),
                                                    listCondition(m_filter));
    auto q = sql::run(statement, bindings);
    if (!q || !q.value().next() || q.value().value(1).toLongLong() != 1)
        return -1;
    const qlonglong before = q.value().value(0).toLongLong() - 1;
    return before < m_rowCount ? static_cast<int>(before) : -1;
}

QVariant SqlListModel::stored(const QVariant &read, Kind kind)
{
    if (read.isNull())
        return {};
    if (kind == Kind::Money)
        return QVariant::fromValue(Money::fromUnits(read.toLongLong()));
    return read.toString();
}

QString SqlListModel::footerText(int column) const
{
    if (column < 0 || column >= m_footer.size())
        return {};
    const FooterCell &cell = m_footer[column];
    switch (cell.kind) {
    case Footer::Empty:
        return {};
    case Footer::Text:
        return cell.text;
    case Footer::CountNonNull:
        return QString::number(m_open ? m_footerValues.value(column).toLongLong() : 0);
    case Footer::Sum:
        if (m_columns[column].kind == Kind::Money)
            return Money::fromUnits(m_open ? m_footerValues.value(column).toLongLong() : 0).toString();
        return m_open ? m_footerValues.value(column).toString() : QStringLiteral("0");
    }
    return {};
}

int SqlListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

SqlListModel::Statement SqlListModel::rowsInOrder() const
{
    return {kPageStatement.arg(selectList(), schema::quoted(m_table), listCondition(m_filter), orderClause(),
                               QString()),
            listBindings(m_filter, m_top)};
}

Result<std::optional<int>> SqlListModel::scanInTableOrder(const FindRequest &request, const QList<int> &searched,
                                                          bool forward, qint64 fromId, bool inclusive,
                                                          const Feedback &feedback) const
{
    // The searched columns of the rows after (or before) the row of fromId,
    // in the list's order (or its reverse), those the database cannot rule
    // out; fromId < 0: from the first row. The first that matches is found;
    // where it stands, the rows before it tell.
    QString fields = schema::quoted(kIdColumn);
    QList<Kind> kinds;
    QList<findfilter::Searched> columns;
    for (int c : searched) {
        fields += QStringLiteral(", ") + schema::quoted(m_columns[c].field);
        kinds << m_columns[c].kind;
        columns.append({m_columns[c].field, m_columns[c].kind});
    }
    QString from;
    QList<sql::Binding> bindings = listBindings(m_filter, m_top);
    if (fromId >= 0) {
        const QString comparison = forward ? (inclusive ? QStringLiteral(" <= ") : QStringLiteral(" > "))
                                           : QStringLiteral(" < ");
        from = QStringLiteral(" AND ") + schema::quoted(kIdColumn) + comparison + QStringLiteral(":from_id");
        bindings.append({QStringLiteral(":from_id"), fromId});
    }
    const QString condition = listCondition(m_filter);
    const QString order = orderClause(!forward);
    const QString countBefore = kCountBeforeStatement.arg(schema::quoted(kIdColumn), schema::quoted(m_table),
                                                          condition);
    std::optional<int> found;
    const auto outcome = backgroundread::run(
        [&](backgroundread::Context &context) -> Status {
            const auto filter = findfilter::build(context.connection, m_table, columns, request);
            if (!filter)
                return filter.error();
            QList<sql::Binding> scanBindings = bindings;
            scanBindings += filter.value().bindings;
            const QString narrowed = filter.value().text.isEmpty() ? from
                                                                    : from + QStringLiteral(" AND ") + filter.value().text;
            auto cursor = context.connection.query(
                kScanStatement.arg(fields, schema::quoted(m_table), condition, narrowed, order), scanBindings);
            if (!cursor)
                return cursor.error();
            RowCursor &row = *cursor.value();
            CellReader cells(kinds, 1);
            std::optional<qint64> matched;
            for (qint64 k = 0; !matched; ++k) {
                const Result<bool> read = row.next();
                if (!read)
                    return read.error();
                if (!read.value())
                    return {};
                for (int i = 0; i < cells.size(); ++i) {
                    if (cells.matches(row, i, request)) {
                        matched = row.integer(0);
                        break;
                    }
                }
                if ((k & 0x3FF) == 0)
                    context.done.store(k);
            }
            cursor.value().reset();
            QList<sql::Binding> countBindings = listBindings(m_filter, m_top);
            countBindings.append({QStringLiteral(":found_id"), *matched});
            auto before = context.connection.query(countBefore, countBindings);
            if (!before)
                return before.error();
            const Result<bool> counted = before.value()->next();
            if (!counted)
                return counted.error();
            found = int(before.value()->integer(0));
            return {};
        },
        feedback);
    if (!outcome)
        return outcome.error();
    if (outcome.value() == backgroundread::Outcome::Cancelled)
        return std::optional<int>();
    return found;
}

Result<std::optional<int>> SqlListModel::findInSortedOrder(const FindRequest &request, const QList<int> &searched,
                                                           int currentRow, const Feedback &feedback) const
{
    // One pass over the listed rows in table order marks the ids whose text
    // matches; the list's order, held here, then gives the next of them.
    QString fields = schema::quoted(kIdColumn);
    QList<Kind> kinds;
    for (int c : searched) {
        fields += QStringLiteral(", ") + schema::quoted(m_columns[c].field);
        kinds << m_columns[c].kind;
    }
    QList<findfilter::Searched> columns;
    for (int c : searched)
        columns.append({m_columns[c].field, m_columns[c].kind});
    const QString condition = listCondition(m_filter);
    const QList<sql::Binding> bindings = listBindings(m_filter, m_top);
    constexpr qint64 kMostMarked = qint64(1) << 31;
    const bool dense = m_top < kMostMarked;
    std::vector<bool> marked(dense ? static_cast<size_t>(std::max<qint64>(m_top, 0) + 1) : 0);
    std::unordered_set<qint64> markedSparse;
    const auto outcome = backgroundread::run(
        [&](backgroundread::Context &context) -> Status {
            const auto filter = findfilter::build(context.connection, m_table, columns, request);
            if (!filter)
                return filter.error();
            QList<sql::Binding> scanBindings = bindings;
            scanBindings += filter.value().bindings;
            const QString narrowed = filter.value().text.isEmpty() ? QString()
                                                                    : QStringLiteral(" AND ") + filter.value().text;
            auto cursor = context.connection.query(
                kScanStatement.arg(fields, schema::quoted(m_table), condition, narrowed, QString()), scanBindings);
            if (!cursor)
                return cursor.error();
            RowCursor &row = *cursor.value();
            CellReader cells(kinds, 1);
            for (qint64 k = 0;; ++k) {
                const Result<bool> read = row.next();
                if (!read)
                    return read.error();
                if (!read.value())
                    return {};
                for (int i = 0; i < cells.size(); ++i) {
                    if (cells.matches(row, i, request)) {
                        const qint64 id = row.integer(0);
                        if (!dense)
                            markedSparse.insert(id);
                        else if (id >= 0 && id < qint64(marked.size()))
                            marked[static_cast<size_t>(id)] = true;
                        break;
                    }
                }
                if ((k & 0x3FF) == 0)
                    context.done.store(k);
            }
        },
        feedback);
    if (!outcome)
        return outcome.error();
    if (outcome.value() == backgroundread::Outcome::Cancelled)
        return std::optional<int>();

    auto isMarked = [&](int row) {
        const qint64 id = m_orderedIds[static_cast<size_t>(row)];
        if (!dense)
            return markedSparse.count(id) > 0;
        return id >= 0 && id < qint64(marked.size()) && marked[static_cast<size_t>(id)];
    };
    const int n = static_cast<int>(m_orderedIds.size());
    auto firstMarked = [&](int from, int to, int step) -> std::optional<int> {
        for (int r = from; r != to; r += step) {
            if (isMarked(r))
                return r;
        }
        return std::nullopt;
    };
    switch (request.direction) {
    case Direction::Down:
        return firstMarked(std::max(currentRow + 1, 0), std::max(n, std::max(currentRow + 1, 0)), 1);
    case Direction::Up: {
        const int first = std::min(currentRow - 1, n - 1);
        return first < 0 ? std::optional<int>() : firstMarked(first, -1, -1);
    }
    case Direction::All: {
        const int first = currentRow < 0 ? 0 : std::min(currentRow + 1, n);
        if (auto found = firstMarked(first, n, 1))
            return found;
        return firstMarked(0, std::min(first, n), 1);
    }
    }
    return std::optional<int>();
}

Result<std::optional<int>> SqlListModel::find(const FindRequest &request, int currentRow, const Feedback &feedback)
{
    if (!m_open || m_rowCount == 0)
        return std::optional<int>();
    if (request.column >= m_columns.size())
        return std::optional<int>();
    QList<int> searched;
    if (request.column >= 0)
        searched << request.column;
    else
        for (int c = 0; c < m_columns.size(); ++c)
            searched << c;
    if (!m_sortKeys.isEmpty())
        return findInSortedOrder(request, searched, currentRow, feedback);

    const int n = m_rowCount;
    const bool fromCurrent = currentRow >= 0 && currentRow < n;
    const qint64 currentId = fromCurrent ? rowId(currentRow) : -1;
    switch (request.direction) {
    case Direction::Down:
        if (!fromCurrent)
            return currentRow < 0 ? scanInTableOrder(request, searched, true, -1, false, feedback)
                                  : std::optional<int>();
        return scanInTableOrder(request, searched, true, currentId, false, feedback);
    case Direction::Up:
        if (!fromCurrent) {
            if (currentRow < n)
                return std::optional<int>();
            return scanInTableOrder(request, searched, false, -1, false, feedback);
        }
        return scanInTableOrder(request, searched, false, currentId, false, feedback);
    case Direction::All: {
        // Onwards to the end, then round from the top to the current row.
        if (!fromCurrent)
            return scanInTableOrder(request, searched, true, -1, false, feedback);
        const auto found = scanInTableOrder(request, searched, true, currentId, false, feedback);
        if (!found || found.value())
            return found;
        return scanInTableOrder(request, searched, true, currentId, true, feedback);
    }
    }
    return std::optional<int>();
}
