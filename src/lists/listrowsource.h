#pragma once

#include "lists/export/listexport.h"
#include "lists/listmodel.h"
#include "lists/sqllistmodel.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CellReader;
class ReadingConnection;
class RowCursor;

// The records of a list for an export: its rows in its order, read with one
// statement on a thread of their own and handed over in batches, each cell as
// the grid shows it (money with its amount too). Memory does not grow with
// the list: the reading waits while the writing is behind.
//
// Inside a transaction of the program's connection the rows are read on the
// calling thread instead, on that connection (see backgroundread).
class ListRowSource final : public listexport::RowSource {
public:
    // feedback: told the records handed over, every thousand of them and
    // while waiting for the reading; false cancels (next() then fails).
    ListRowSource(SqlListModel::Statement statement, QList<ListModel::Kind> kinds,
                  std::function<bool(qint64)> feedback = {});
    ~ListRowSource() override;
    ListRowSource(const ListRowSource &) = delete;
    ListRowSource &operator=(const ListRowSource &) = delete;

    Result<std::optional<QList<listexport::Cell>>> next() override;

    bool isCancelled() const { return m_cancelled; }
    qint64 handedOut() const { return m_handedOut; }

private:
    using Record = QList<listexport::Cell>;
    using Batch = std::vector<Record>;

    void start();
    void read(); // the reading thread
    Status readRows(RowCursor &rows, const std::function<bool(Batch &&)> &deliver);
    bool tell();
    void stop();

    SqlListModel::Statement m_statement;
    QList<ListModel::Kind> m_kinds;
    std::function<bool(qint64)> m_feedback;

    bool m_started = false;
    bool m_cancelled = false;
    qint64 m_handedOut = 0;
    Batch m_current;
    size_t m_next = 0;

    // On the calling thread (inside a transaction).
    std::unique_ptr<ReadingConnection> m_direct;
    std::unique_ptr<RowCursor> m_directRows;
    std::unique_ptr<CellReader> m_directCells;

    // Shared with the reading thread.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    bool m_finished = false;
    bool m_stopping = false;
    Status m_readStatus;
    ReadingConnection *m_live = nullptr;
    std::thread m_reader;
};
