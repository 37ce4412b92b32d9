#include "base/inifile.h"

#include "base/foldersync.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

QString trimmedKey(const QString &s)
{
    return s.trimmed();
}

bool sameName(const QString &a, const QString &b)
{
    return trimmedKey(a).compare(trimmedKey(b), Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, if it is one.
std::optional<QString> sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(u';') || t.startsWith(u'#');
}

} // namespace

QString IniFile::storedForm(const QString &value)
{
    const bool lineBreak = value.contains(u'\n') || value.contains(u'\r');
    const bool quoted = value.size() >= 2 && value.front() == u'"' && value.back() == u'"';
    const bool edgeBlanks = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    if (!lineBreak && !quoted && !edgeBlanks)
        return value;
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    v.replace(u'\r', QStringLiteral("\\n"));
    v.replace(u'\n', QStringLiteral("\\n"));
    return u'"' + v + u'"';
}

QString IniFile::valueOf(const QString &stored)
{
    const QString v = stored.trimmed();
    if (v.size() < 2 || v.front() != u'"' || v.back() != u'"')
        return v;
    // The quoted form: "\n" is a line break, "\\" a backslash; any other
    // backslash stands for itself.
    QString out;
    out.reserve(v.size() - 2);
    for (qsizetype i = 1; i + 1 < v.size(); ++i) {
        const QChar c = v[i];
        if (c == u'\\' && i + 2 < v.size()) {
            const QChar next = v[i + 1];
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

IniFile IniFile::load(const QString &path)
{
    IniFile ini;
    ini.m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ini;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        ini.m_bom = true;
        bytes.remove(0, 3);
    }
    if (bytes.contains("\r\n"))
        ini.m_lineEnd = "\r\n";
    ini.m_endsWithLineEnd = bytes.isEmpty() || bytes.endsWith('\n');

    // Each line in its own encoding; what this program writes goes in the
    // encoding of most lines that are not plain ASCII.
    int utf8Lines = 0;
    int gbkLines = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray raw = bytes.mid(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; });
        if (ascii) {
            ini.m_lines.append(Line{raw, QString::fromLatin1(raw), QString()});
        } else if (textcodec::isValidUtf8(raw)) {
            // Short GBK text can be valid UTF-8 by chance ("小票尾" is): the
            // GBK reading is kept beside, for a key that only it names.
            ++utf8Lines;
            ini.m_lines.append(Line{raw, textcodec::decode(raw, textcodec::Encoding::Utf8),
                                    textcodec::decode(raw, textcodec::Encoding::Gbk)});
        } else {
            ++gbkLines;
            ini.m_lines.append(Line{raw, textcodec::decode(raw, textcodec::Encoding::Gbk), QString()});
        }
        start = end + 1;
    }
    ini.m_encoding = gbkLines > utf8Lines ? textcodec::Encoding::Gbk : textcodec::Encoding::Utf8;
    return ini;
}

QStringList IniFile::Line::readings() const
{
    return alternative.isNull() ? QStringList{text} : QStringList{text, alternative};
}

std::optional<qsizetype> IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        for (const QString &reading : m_lines[i].readings()) {
            const auto name = sectionName(reading);
            if (name && sameName(*name, section))
                return i;
        }
    }
    return std::nullopt;
}

std::optional<QString> IniFile::keyedValue(const Line &line, const QString &key)
{
    // "[", ";", "#" and "=" read alike in both encodings.
    if (sectionName(line.text) || isComment(line.text))
        return std::nullopt;
    for (const QString &reading : line.readings()) {
        const qsizetype eq = reading.indexOf(u'=');
        if (eq >= 0 && sameName(reading.left(eq), key))
            return reading.mid(eq + 1);
    }
    return std::nullopt;
}

std::optional<qsizetype> IniFile::findKey(qsizetype sectionLine, const QString &key) const
{
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines[i].text))
            break;
        if (keyedValue(m_lines[i], key))
            return i;
    }
    return std::nullopt;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const auto s = findSection(section);
    if (!s)
        return std::nullopt;
    const auto k = findKey(*s, key);
    if (!k)
        return std::nullopt;
    return valueOf(*keyedValue(m_lines[*k], key));
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    const auto s = findSection(section);
    if (!s)
        return names;
    for (qsizetype i = *s + 1; i < m_lines.size(); ++i) {
        const QString &text = m_lines[i].text;
        if (sectionName(text))
            break;
        if (isComment(text))
            continue;
        const qsizetype eq = text.indexOf(u'=');
        if (eq >= 0)
            names << trimmedKey(text.left(eq));
    }
    return names;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    return value(section, key).value_or(fallback);
}

bool IniFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    const auto v = value(section, key);
    if (!v)
        return fallback;
    bool isNumber = false;
    const qlonglong n = v->toLongLong(&isNumber, 10);
    return isNumber ? n != 0 : fallback;
}

QByteArray IniFile::encodeLine(const QString &text) const
{
    return textcodec::encode(text, m_encoding);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + u'=' + storedForm(value);
    auto s = findSection(section);
    if (!s) {
        // A blank line between an earlier section and the new one, as Windows writes it.
        if (!m_lines.isEmpty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.append(Line{QByteArray(), QString(), QString()});
        const QString header = u'[' + section + u']';
        m_lines.append(Line{encodeLine(header), header, QString()});
        m_lines.append(Line{encodeLine(line), line, QString()});
        m_endsWithLineEnd = true;
        return;
    }
    if (const auto k = findKey(*s, key)) {
        m_lines[*k] = Line{encodeLine(line), line, QString()};
        return;
    }
    // After the last key of the section, before the blank lines that end it.
    qsizetype at = *s + 1;
    for (qsizetype i = *s + 1; i < m_lines.size() && !sectionName(m_lines[i].text); ++i) {
        if (!m_lines[i].text.trimmed().isEmpty())
            at = i + 1;
    }
    m_lines.insert(at, Line{encodeLine(line), line, QString()});
    if (at == m_lines.size() - 1)
        m_endsWithLineEnd = true;
}

Status IniFile::save() const
{
    QByteArray bytes;
    if (m_bom)
        bytes += "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        bytes += m_lines[i].raw;
        if (i + 1 < m_lines.size() || m_endsWithLineEnd)
            bytes += m_lineEnd;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{file.errorString()};
    if (file.write(bytes) != bytes.size())
        return Error{file.errorString()};
    if (!file.commit())
        return Error{file.errorString()};
    // The new file replaced the old one under its name: on disk only once
    // the folder is.
    foldersync::syncFolderOf(m_path);
    return {};
}

Status IniFile::writeString(const QString &path, const QString &section, const QString &key,
                            const QString &value)
{
    IniFile ini = load(path);
    ini.setValue(section, key, value);
    return ini.save();
}

Status IniFile::writeBool(const QString &path, const QString &section, const QString &key, bool value)
{
    return writeString(path, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

