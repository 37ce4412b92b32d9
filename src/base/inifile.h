#pragma once

#include "base/result.h"
#include "base/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A Windows-style INI file, read and rewritten line by line.
//
// Lines are kept as the bytes they were read as: rewriting a key replaces that
// key's line only, so every other line (comments, other sections, lines this
// reader cannot make sense of) keeps its bytes. The encoding is
// decided line by line: a line that is valid UTF-8 is UTF-8, any other is
// GBK (written by earlier installations), so one stray line in the other
// encoding costs no other key. Lines this program writes take the encoding
// most of the file's lines are in; a new file is UTF-8.
//
// Names of sections and keys compare without regard to the case of Latin
// letters and to surrounding blanks. A value is the text after the first "=",
// without surrounding blanks, exactly as it stands: a backslash is a
// backslash ("C:\new\table"). Only a value enclosed in double quotes is
// read in the quoted form: the quotes removed, "\n" a line break and "\\" a
// backslash. The writer uses the quoted form only where a value would
// otherwise not read back as typed (a line break in it, blanks at its ends,
// quotes around it), so every value reads back exactly as it was written,
// and the files of earlier installations read as they always did.
class IniFile {
public:
    // Reading never fails: a missing or unreadable file reads as empty.
    static IniFile load(const QString &path);

    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // A whole number other than 0 is true, 0 is false; anything else is absent.
    bool readBool(const QString &section, const QString &key, bool fallback) const;
    // The names of the keys of a section, as written, in file order.
    QStringList keys(const QString &section) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    Status save() const;

    // The encoding of the lines this program writes into the file.
    textcodec::Encoding encoding() const { return m_encoding; }

    // Writes one key into the file at path: read, replace, write back whole.
    static Status writeString(const QString &path, const QString &section, const QString &key,
                              const QString &value);
    static Status writeBool(const QString &path, const QString &section, const QString &key,
                            bool value);

private:
    struct Line {
        QByteArray raw;      // as in the file, without its line end
        QString text;        // decoded in its encoding
        QString alternative; // a line valid as UTF-8 read as GBK too; null otherwise
        QStringList readings() const;
    };

    std::optional<qsizetype> findSection(const QString &section) const;
    std::optional<qsizetype> findKey(qsizetype sectionLine, const QString &key) const;
    // The text after "=" of a key line that names key, in the reading that
    // names it.
    static std::optional<QString> keyedValue(const Line &line, const QString &key);
    QByteArray encodeLine(const QString &text) const;
    static QString storedForm(const QString &value);
    static QString valueOf(const QString &stored);

    QString m_path;
    QList<Line> m_lines;
    textcodec::Encoding m_encoding = textcodec::Encoding::Utf8;
    QByteArray m_lineEnd = "\n";
    bool m_bom = false;
    bool m_endsWithLineEnd = true;
};
