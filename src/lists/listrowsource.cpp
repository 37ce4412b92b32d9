#include "lists/listrowsource.h"

#include "db/readingconnection.h"
#include "lists/cellreader.h"

#include <chrono>

namespace {

constexpr size_t kBatchRows = 256;
constexpr size_t kMostBatches = 16;
constexpr qint64 kFeedbackEvery = 1000;
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

listexport::Cell cellOf(CellReader &cells, const RowCursor &row, int column)
{
    listexport::Cell cell;
    if (cells.isNull(row, column)) {
        cell.null = true;
        return cell;
    }
    cell.text = cells.text(row, column);
    if (cells.kind(column) == ListModel::Kind::Money)
        cell.number = Money::fromUnits(row.integer(1 + column));
    return cell;
}

} // namespace

ListRowSource::ListRowSource(SqlListModel::Statement statement, QList<ListModel::Kind> kinds,
                             std::function<bool(qint64)> feedback)
    : m_statement(std::move(statement))
    , m_kinds(std::move(kinds))
    , m_feedback(std::move(feedback))
{
}

ListRowSource::~ListRowSource()
{
    stop();
}

void ListRowSource::stop()
{
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
        if (m_live)
            m_live->interrupt();
    }
    m_changed.notify_all();
    if (m_reader.joinable())
        m_reader.join();
    m_directRows.reset();
    m_direct.reset();
}

Status ListRowSource::readRows(RowCursor &rows, const std::function<bool(Batch &&)> &deliver)
{
    CellReader cells(m_kinds, 1);
    Batch batch;
    batch.reserve(kBatchRows);
    for (;;) {
        const Result<bool> read = rows.next();
        if (!read)
            return read.error();
        if (!read.value())
            break;
        Record record;
        record.reserve(cells.size());
        for (int c = 0; c < cells.size(); ++c)
            record.append(cellOf(cells, rows, c));
        batch.push_back(std::move(record));
        if (batch.size() == kBatchRows) {
            if (!deliver(std::move(batch)))
                return {};
            batch = Batch();
            batch.reserve(kBatchRows);
        }
    }
    if (!batch.empty())
        deliver(std::move(batch));
    return {};
}

void ListRowSource::read()
{
    const ReadingConnection::Target target = ReadingConnection::programTarget();
    m_reader = std::thread([this, target] {
        Status status;
        auto opened = ReadingConnection::open(target);
        if (!opened) {
            status = opened.error();
        } else {
            {
                const std::lock_guard guard(m_lock);
                m_live = opened.value().get();
                if (m_stopping)
                    m_live->interrupt();
            }
            auto rows = opened.value()->query(m_statement.text, m_statement.bindings);
            if (!rows) {
                status = rows.error();
            } else {
                status = readRows(*rows.value(), [this](Batch &&batch) {
                    std::unique_lock guard(m_lock);
                    m_changed.wait(guard, [this] { return m_stopping || m_ready.size() < kMostBatches; });
                    if (m_stopping)
                        return false;
                    m_ready.push_back(std::move(batch));
                    m_changed.notify_all();
                    return true;
                });
                rows.value().reset();
            }
            {
                const std::lock_guard guard(m_lock);
                m_live = nullptr;
            }
            opened.value().reset();
        }
        const std::lock_guard guard(m_lock);
        m_readStatus = std::move(status);
        m_finished = true;
        m_changed.notify_all();
    });
}

void ListRowSource::start()
{
    m_started = true;
    if (!ReadingConnection::programInTransaction()) {
        read();
        return;
    }
    m_direct = ReadingConnection::program();
    auto rows = m_direct->query(m_statement.text, m_statement.bindings);
    if (!rows) {
        m_readStatus = rows.error();
        m_finished = true;
        return;
    }
    m_directRows = std::move(rows).value();
    m_directCells = std::make_unique<CellReader>(m_kinds, 1);
}

bool ListRowSource::tell()
{
    if (m_feedback && !m_cancelled && !m_feedback(m_handedOut))
        m_cancelled = true;
    return !m_cancelled;
}

Result<std::optional<QList<listexport::Cell>>> ListRowSource::next()
{
    if (!m_started) {
        start();
        if (!tell())
            return Error{QStringLiteral("导出已取消")};
    }
    if (m_cancelled)
        return Error{QStringLiteral("导出已取消")};

    if (m_directRows) {
        const Result<bool> read = m_directRows->next();
        if (!read)
            return read.error();
        if (!read.value())
            return std::optional<Record>();
        Record record;
        for (int c = 0; c < m_directCells->size(); ++c)
            record.append(cellOf(*m_directCells, *m_directRows, c));
        ++m_handedOut;
        if (m_handedOut % kFeedbackEvery == 0 && !tell())
            return Error{QStringLiteral("导出已取消")};
        return std::optional<Record>(std::move(record));
    }

    if (m_next >= m_current.size()) {
        m_current.clear();
        m_next = 0;
        std::unique_lock guard(m_lock);
        for (;;) {
            if (!m_ready.empty()) {
                m_current = std::move(m_ready.front());
                m_ready.pop_front();
                m_changed.notify_all();
                break;
            }
            if (m_finished) {
                if (!m_readStatus)
                    return m_readStatus.error();
                return std::optional<Record>();
            }
            if (!m_changed.wait_for(guard, kWaitSlice, [this] { return !m_ready.empty() || m_finished; })) {
                guard.unlock();
                const bool goOn = tell();
                guard.lock();
                if (!goOn) {
                    m_stopping = true;
                    if (m_live)
                        m_live->interrupt();
                    m_changed.notify_all();
                    return Error{QStringLiteral("导出已取消")};
                }
            }
        }
    }
    Record record = std::move(m_current[m_next++]);
    ++m_handedOut;
    if (m_handedOut % kFeedbackEvery == 0 && !tell())
        return Error{QStringLiteral("导出已取消")};
    return std::optional<Record>(std::move(record));
}
