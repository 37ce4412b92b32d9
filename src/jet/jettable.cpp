#include "jet/jettable.h"

#include "jet/jettext.h"
#include "jet/mdbhandle.h"

#include <cstring>
#include <vector>

namespace {

// The row offsets of a data page carry two flags in their top bits.
constexpr int kRowOffsetMask = 0x1fff;

// A MEMO cell in the row: a 12-byte reference. Its first four bytes hold the
// length of the text, with the top two bits telling where the text is: in
// the row after the reference, in one row of a long-value page, or in a
// chain of long-value rows (each beginning with the page and row of the next).
constexpr int kMemoReferenceSize = MDB_MEMO_OVERHEAD;
constexpr quint32 kMemoInline = 0x80000000u;
constexpr quint32 kMemoSinglePage = 0x40000000u;
constexpr quint32 kMemoFlags = 0xC0000000u;
constexpr quint32 kMemoLengthMask = 0x3FFFFFFFu;

quint32 uint32At(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

qint64 int64At(const unsigned char *p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return qint64(v);
}

double doubleAt(const unsigned char *p)
{
    const quint64 bits = quint64(int64At(p));
    double d;
    static_assert(sizeof d == sizeof bits);
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float floatAt(const unsigned char *p)
{
    const quint32 bits = uint32At(p);
    float f;
    static_assert(sizeof f == sizeof bits);
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

JetType typeOf(int code)
{
    switch (code) {
    case MDB_BOOL: return JetType::Boolean;
    case MDB_BYTE: return JetType::Byte;
    case MDB_INT: return JetType::Integer;
    case MDB_LONGINT: return JetType::LongInteger;
    case MDB_MONEY: return JetType::Currency;
    case MDB_FLOAT: return JetType::Single;
    case MDB_DOUBLE: return JetType::Double;
    case MDB_NUMERIC: return JetType::Numeric;
    case MDB_DATETIME: return JetType::DateTime;
    case MDB_TEXT: return JetType::Text;
    case MDB_MEMO: return JetType::Memo;
    default: return JetType::Other;
    }
}

// The bytes of one row of a long-value page (pg_row: page << 8 | row).
bool longValueRow(MdbHandle *mdb, quint32 pgRow, QByteArray *bytes)
{
    void *buffer = nullptr;
    int offset = 0;
    size_t length = 0;
    if (mdb_find_pg_row(mdb, int(pgRow), &buffer, &offset, &length) != 0 || !buffer)
        return false;
    if (offset < 0 || length > size_t(mdb->fmt->pg_size) || size_t(offset) + length > size_t(mdb->fmt->pg_size))
        return false;
    *bytes = QByteArray(static_cast<const char *>(buffer) + offset, qsizetype(length));
    return true;
}

// The stored bytes of a MEMO cell, or nullopt when its reference leads nowhere.
std::optional<QByteArray> memoBytes(MdbHandle *mdb, const unsigned char *reference, int size)
{
    if (size < kMemoReferenceSize)
        return std::nullopt;
    const quint32 head = uint32At(reference);
    const qsizetype length = qsizetype(head & kMemoLengthMask);
    const quint32 where = head & kMemoFlags;
    if (where == kMemoInline) {
        if (length > size - kMemoReferenceSize)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(reference) + kMemoReferenceSize, length);
    }
    quint32 pgRow = uint32At(reference + 4);
    QByteArray row;
    if (where == kMemoSinglePage) {
        if (!longValueRow(mdb, pgRow, &row) || row.size() < length)
            return std::nullopt;
        return row.left(length);
    }
    if (where != 0)
        return std::nullopt;
    // A chain: each row holds the next row's page and row, then a piece.
    QByteArray text;
    text.reserve(length);
    while (text.size() < length) {
        if (pgRow == 0 || !longValueRow(mdb, pgRow, &row) || row.size() <= 4)
            return std::nullopt;
        pgRow = uint32At(reinterpret_cast<const unsigned char *>(row.constData()));
        text.append(row.constData() + 4, row.size() - 4);
    }
    if (text.size() != length)
        return std::nullopt;
    return text;
}

JetCell unreadable(const QString &why)
{
    JetCell cell;
    cell.kind = JetCell::Kind::Unreadable;
    cell.text = why;
    return cell;
}

JetCell textCell(const unsigned char *data, qsizetype size)
{
    const std::optional<QString> text = jettext::decode(data, size);
    if (!text)
        return unreadable(QStringLiteral("文字的存储内容无法解码"));
    JetCell cell;
    cell.kind = JetCell::Kind::Text;
    cell.text = *text;
    return cell;
}

} // namespace

struct JetTable::Private {
    std::shared_ptr<MdbHandleOwner> handle;
    MdbTableDef *definition = nullptr;
    QString name;
    QList<JetColumn> columns;
    std::vector<MdbField> fields;
    qint64 rowsRead = 0;

    ~Private()
    {
        if (definition)
            mdb_free_tabledef(definition);
    }

    JetCell cell(int i) const;
};

JetCell JetTable::Private::cell(int i) const
{
    MdbHandle *mdb = handle->mdb;
    const MdbField &field = fields[size_t(i)];
    const JetColumn &column = columns[i];
    JetCell cell;
    // A flag is kept in the row's null mask: set is true, clear is false.
    if (column.type == JetType::Boolean) {
        cell.kind = JetCell::Kind::Boolean;
        cell.flag = !field.is_null;
        return cell;
    }
    if (field.is_null)
        return cell;
    const int size = field.siz;
    if (field.start < 0 || size < 0 || field.start + size > mdb->fmt->pg_size)
        return unreadable(QStringLiteral("记录超出了数据页"));
    const auto *data = mdb->pg_buf + field.start;
    const auto needs = [&](int bytes) { return size >= bytes; };
    switch (column.type) {
    case JetType::Byte:
        if (!needs(1))
            break;
        cell.kind = JetCell::Kind::Integer;
        cell.integer = data[0];
        return cell;
    case JetType::Integer:
        if (!needs(2))
            break;
        cell.kind = JetCell::Kind::Integer;
        cell.integer = qint16(quint16(data[0] | data[1] << 8));
        return cell;
    case JetType::LongInteger:
        if (!needs(4))
            break;
        cell.kind = JetCell::Kind::Integer;
        cell.integer = qint32(uint32At(data));
        return cell;
    case JetType::Currency:
        if (!needs(8))
            break;
        cell.kind = JetCell::Kind::Currency;
        cell.integer = int64At(data);
        return cell;
    case JetType::Single:
        if (!needs(4))
            break;
        cell.kind = JetCell::Kind::Real;
        cell.real = double(floatAt(data));
        return cell;
    case JetType::Double:
        if (!needs(8))
            break;
        cell.kind = JetCell::Kind::Real;
        cell.real = doubleAt(data);
        return cell;
    case JetType::DateTime:
        if (!needs(8))
            break;
        cell.kind = JetCell::Kind::DateTime;
        cell.real = doubleAt(data);
        return cell;
    case JetType::Numeric: {
        if (!needs(17))
            break;
        const auto &col = *static_cast<const MdbColumn *>(g_ptr_array_index(definition->columns, i));
        char *digits = mdb_numeric_to_string(mdb, field.start, col.col_scale, col.col_prec);
        cell.kind = JetCell::Kind::Decimal;
        cell.text = QString::fromLatin1(digits);
        g_free(digits);
        return cell;
    }
    case JetType::Text:
        return textCell(data, size);
    case JetType::Memo: {
        const std::optional<QByteArray> bytes = memoBytes(mdb, data, size);
        if (!bytes)
            return unreadable(QStringLiteral("备注型内容的存储位置无法读取"));
        return textCell(reinterpret_cast<const unsigned char *>(bytes->constData()), bytes->size());
    }
    case JetType::Boolean:
    case JetType::Other:
        return unreadable(QStringLiteral("不支持的列类型（%1）").arg(column.typeCode));
    }
    return unreadable(QStringLiteral("值的长度与列类型不符"));
}

JetTable::JetTable(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

JetTable::~JetTable() = default;

std::unique_ptr<JetTable> JetTable::open(std::shared_ptr<MdbHandleOwner> handle, S_MdbTableDef *definition)
{
    auto d = std::make_unique<Private>();
    d->handle = std::move(handle);
    d->definition = definition;
    d->name = QString::fromUtf8(definition->name);
    for (unsigned i = 0; i < definition->num_cols; ++i) {
        const auto *col = static_cast<const MdbColumn *>(g_ptr_array_index(definition->columns, i));
        d->columns.append({QString::fromUtf8(col->name), typeOf(col->col_type), col->col_type});
    }
    d->fields.resize(std::max<size_t>(definition->num_cols, 1));
    return std::unique_ptr<JetTable>(new JetTable(std::move(d)));
}

QString JetTable::name() const
{
    return d->name;
}

const QList<JetColumn> &JetTable::columns() const
{
    return d->columns;
}

int JetTable::columnIndex(const QString &name) const
{
    for (int i = 0; i < d->columns.size(); ++i) {
        if (d->columns[i].name == name)
            return i;
    }
    return -1;
}

qint64 JetTable::recordedRows() const
{
    return d->definition->num_rows;
}

qint64 JetTable::rowsRead() const
{
    return d->rowsRead;
}

Result<bool> JetTable::next(QList<JetCell> &cells)
{
    MdbTableDef *table = d->definition;
    MdbHandle *mdb = d->handle->mdb;
    // libmdb passes over a row it cannot take apart: the rows read must come
    // to the number the table records.
    const auto incomplete = [this] {
        return Error{QStringLiteral("表“%1”记录了 %2 条记录，读出的却是 %3 条：文件可能已经损坏。"
                                    "请在 Access 中对文件的副本执行“压缩和修复数据库”后再试。")
                         .arg(d->name)
                         .arg(recordedRows())
                         .arg(d->rowsRead)};
    };
    if (!mdb_fetch_row(table)) {
        if (d->rowsRead != recordedRows())
            return incomplete();
        return false;
    }
    // The row just read is the one before the table's current row, on the
    // page in the handle's buffer: its cells, null mask and all.
    int start = 0;
    size_t size = 0;
    if (table->cur_row == 0 || mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0)
        return incomplete();
    start &= kRowOffsetMask;
    if (mdb_crack_row(table, start, size, d->fields.data()) < 0)
        return incomplete();
    ++d->rowsRead;
    if (d->rowsRead > recordedRows())
        return incomplete();
    cells.resize(d->columns.size());
    for (int i = 0; i < d->columns.size(); ++i)
        cells[i] = d->cell(i);
    return true;
}
