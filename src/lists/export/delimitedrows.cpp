#include "lists/export/delimitedrows.h"

#include "base/money.h"
#include "base/textcodec.h"
#include "db/rowcursor.h"
#include "lists/bytekeys.h"
#include "lists/cellreader.h"
#include "lists/export/outputbuffer.h"

#include <QSaveFile>

namespace listexport {

namespace {

// Rows are converted to GB18030 in batches of about this many bytes.
constexpr qsizetype kConvertBatch = 64 * 1024;
constexpr qint64 kProgressEvery = 1024;
// Shown texts of days kept per column (a list of years holds a few thousand).
constexpr size_t kMostDaysKept = 8192;

// What a spreadsheet would take for a formula (see formulatext.h).
bool readAsFormula(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    const char first = text.front();
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

class Line {
public:
    explicit Line(bool csv) : m_csv(csv) { m_bytes.reserve(kConvertBatch + 4096); }

    QByteArray &bytes() { return m_bytes; }

    // A cell as DelimitedWriter::appendCell writes it, from its UTF-8.
    void cell(QByteArrayView text, bool textCell)
    {
        if (m_csv)
            m_bytes.append('"');
        if (textCell && readAsFormula(text))
            m_bytes.append('\'');
        const char *p = text.data();
        const char *const e = p + text.size();
        const char *run = p;
        for (; p != e; ++p) {
            const char c = *p;
            if (uchar(c) > uchar('"'))
                continue;
            if (c == '\t' || c == '\r' || c == '\n') {
                m_bytes.append(run, p - run);
                m_bytes.append(' ');
                // CR LF is one line break, so one blank.
                if (c == '\r' && p + 1 != e && p[1] == '\n')
                    ++p;
                run = p + 1;
            } else if (m_csv && c == '"') {
                m_bytes.append(run, p + 1 - run);
                m_bytes.append('"');
                run = p + 1;
            }
        }
        m_bytes.append(run, e - run);
        if (m_csv)
            m_bytes.append('"');
    }
    // An amount: never a formula, nothing to quote inside.
    void amount(Money money)
    {
        char text[Money::kMostTextBytes];
        const int n = money.writeText(text);
        if (m_csv)
            m_bytes.append('"');
        m_bytes.append(text, n);
        if (m_csv)
            m_bytes.append('"');
    }
    void empty()
    {
        if (m_csv)
            m_bytes.append("\"\"", 2);
    }
    void separator() { m_bytes.append(m_csv ? ';' : '\t'); }
    void endOfRow() { m_bytes.append("\r\n", 2); }

private:
    bool m_csv;
    QByteArray m_bytes;
};

} // namespace

bool writesAsBytes(Format format, const QList<Column> &columns, const QList<ListModel::Kind> &kinds)
{
    if ((format != Format::Text && format != Format::Csv) || columns.size() != kinds.size())
        return false;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (columns[c].footer == FooterKind::Sum && kinds[c] != ListModel::Kind::Money)
            return false;
    }
    return true;
}

Result<Outcome> writeDelimitedRows(const QString &path, Format format, const QList<Column> &columns,
                                   const QList<ListModel::Kind> &kinds, RowCursor &rows, int first,
                                   const std::function<bool(qint64 rowsWritten)> &keepGoing)
{
    using Kind = ListModel::Kind;
    if (!writesAsBytes(format, columns, kinds))
        return Error{cannotCreate(path, QStringLiteral("未知的文件类型"))};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{cannotCreate(path, file.errorString())};
    OutputBuffer out(&file);
    Line line(format == Format::Csv);
    QByteArray converted;
    converted.reserve(2 * kConvertBatch + 16 * 1024);
    const auto convert = [&](bool force) -> Status {
        if (line.bytes().size() >= kConvertBatch || (force && !line.bytes().isEmpty())) {
            converted.resize(0);
            textcodec::appendGb18030(converted, line.bytes());
            out.append(converted);
            line.bytes().resize(0);
        }
        if (force)
            out.flush();
        if (out.failed())
            return Error{cannotWrite(path, out.errorString())};
        return {};
    };

    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c > 0)
            line.separator();
        line.cell(columns[c].title.toUtf8(), false);
    }

    const int width = int(columns.size());
    std::vector<Money> sums(static_cast<size_t>(width));
    std::vector<qint64> counts(static_cast<size_t>(width), 0);
    std::vector<bytekeys::Map<QByteArray>> days(static_cast<size_t>(width));
    qint64 written = 0;
    for (;;) {
        const Result<bool> read = rows.next();
        if (!read)
            return read.error();
        if (!read.value())
            break;
        line.endOfRow();
        for (int c = 0; c < width; ++c) {
            if (c > 0)
                line.separator();
            const int at = first + c;
            if (rows.isNull(at)) {
                line.empty();
                continue;
            }
            ++counts[size_t(c)];
            switch (kinds[c]) {
            case Kind::Money: {
                const Money amount = Money::fromUnits(rows.integer(at));
                if (columns[c].footer == FooterKind::Sum) {
                    const Result<Money> sum = sums[size_t(c)].plus(amount);
                    if (!sum)
                        return sum.error();
                    sums[size_t(c)] = sum.value();
                }
                line.amount(amount);
                break;
            }
            case Kind::Text:
                line.cell(rows.utf8(at), true);
                break;
            case Kind::Time: {
                const QByteArrayView stored = rows.utf8(at);
                if (CellReader::isStoredTime(stored))
                    line.cell(stored, true);
                else
                    line.cell(ListModel::displayText(rows.text(at), Kind::Time).toUtf8(), true);
                break;
            }
            case Kind::Date: {
                // A day shows in the user's short date form: worked out once
                // per day.
                const QByteArrayView stored = rows.utf8(at);
                bytekeys::Map<QByteArray> &known = days[size_t(c)];
                const auto found = known.find(bytekeys::view(stored));
                if (found != known.end()) {
                    line.cell(found->second, true);
                    break;
                }
                const QByteArray shown = ListModel::displayText(rows.text(at), Kind::Date).toUtf8();
                line.cell(shown, true);
                if (known.size() < kMostDaysKept)
                    known.emplace(std::string(bytekeys::view(stored)), shown);
                break;
            }
            }
        }
        ++written;
        if (Status converted = convert(false); !converted)
            return converted.error();
        if (written % kProgressEvery == 0 && keepGoing && !keepGoing(written))
            return Outcome::Cancelled;
    }
    if (keepGoing && !keepGoing(written))
        return Outcome::Cancelled;

    // The footer row, from the records written.
    line.endOfRow();
    for (int c = 0; c < width; ++c) {
        if (c > 0)
            line.separator();
        switch (columns[c].footer) {
        case FooterKind::Empty:
            line.empty();
            break;
        case FooterKind::Text:
            if (columns[c].footerText.isEmpty())
                line.empty();
            else
                line.cell(columns[c].footerText.toUtf8(), true);
            break;
        case FooterKind::Sum:
            line.amount(sums[size_t(c)]);
            break;
        case FooterKind::CountNonNull:
            line.amount(Money::fromYuan(counts[size_t(c)]));
            break;
        }
    }
    if (Status converted = convert(true); !converted)
        return converted.error();
    if (!file.commit())
        return Error{cannotWrite(path, file.errorString())};
    return Outcome::Written;
}

} // namespace listexport
