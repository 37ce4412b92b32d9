#include "db/tablefill.h"

#include "db/database.h"
#include "db/schema.h"
#include "db/sql.h"

namespace {

// %1: the table, %2: its columns, %3: the rows' placeholders "(?, ?), (?, ?)".
const QString kInsertRows = QStringLiteral("INSERT INTO %1 (%2) VALUES %3");

QVariant stored(const TableFill::Cell &cell)
{
    struct Visitor {
        QVariant operator()(std::monostate) const { return QVariant(); }
        QVariant operator()(const QString &text) const { return sql::text(text); }
        QVariant operator()(Money money) const { return qlonglong(money.units()); }
        QVariant operator()(const QDate &day) const { return Database::dateValue(day); }
        QVariant operator()(const QTime &time) const { return Database::timeValue(time); }
        QVariant operator()(bool flag) const { return flag; }
    };
    return std::visit(Visitor{}, cell);
}

} // namespace

TableFill::TableFill(const QString &table)
    : m_table(table)
    , m_columns(schema::columns(table))
{
    m_values.reserve(qsizetype(kRowsPerStatement) * m_columns.size());
}

Status TableFill::add(const Row &row)
{
    if (row.size() != m_columns.size())
        return Error{QStringLiteral("表“%1”的一行应有 %2 列，却有 %3 列").arg(m_table).arg(m_columns.size()).arg(row.size())};
    for (const Cell &cell : row)
        m_values.append(stored(cell));
    if (++m_rows == kRowsPerStatement)
        return write();
    return {};
}

Status TableFill::finish()
{
    return m_rows > 0 ? write() : Status();
}

Status TableFill::write()
{
    auto it = m_statements.find(m_rows);
    if (it == m_statements.end()) {
        QStringList quotedColumns;
        for (const QString &column : m_columns)
            quotedColumns << schema::quoted(column);
        QStringList marks(m_columns.size(), QStringLiteral("?"));
        const QString one = u'(' + marks.join(QStringLiteral(", ")) + u')';
        const QString rows = QStringList(m_rows, one).join(QStringLiteral(", "));
        const QString text = kInsertRows.arg(schema::quoted(m_table), quotedColumns.join(QStringLiteral(", ")), rows);
        Statement statement;
        auto native = dialect::bulkStatement(Database::connection(), text);
        if (!native)
            return native.error();
        statement.native = std::move(native.value());
        if (!statement.native) {
            statement.query = QSqlQuery(Database::connection());
            if (!statement.query.prepare(text))
                return Error{sql::errorText(statement.query)};
        }
        it = m_statements.insert_or_assign(m_rows, std::move(statement)).first;
    }
    Statement &statement = it->second;
    int changed = 0;
    if (statement.native) {
        const Result<int> ran = statement.native->run(m_values);
        if (!ran)
            return ran.error();
        changed = ran.value();
    } else {
        QSqlQuery &query = statement.query;
        for (qsizetype i = 0; i < m_values.size(); ++i)
            query.bindValue(int(i), m_values[i]);
        if (!query.exec())
            return Error{sql::errorText(query)};
        changed = query.numRowsAffected();
        query.finish();
    }
    if (changed != m_rows)
        return Error{QStringLiteral("表“%1”只写入了%2行中的%3行").arg(m_table).arg(m_rows).arg(changed)};
    m_written += m_rows;
    m_rows = 0;
    m_values.clear();
    return {};
}
