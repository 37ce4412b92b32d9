#include "base/databasesettings.h"

#include "base/apppaths.h"
#include "base/inifile.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kSection = QStringLiteral("数据库");

const QString kEngine = QStringLiteral("engine");
const QString kConnectionString = QStringLiteral("conninfo");
const QString kHost = QStringLiteral("host");
const QString kPort = QStringLiteral("port");
const QString kDatabaseName = QStringLiteral("dbname");
const QString kUser = QStringLiteral("user");
// "database" is taken for dbname too: it is what a person is likely to write.
const QString kDatabaseAlias = QStringLiteral("database");
const QString kPassword = QStringLiteral("password");

const QString kSQLite = QStringLiteral("SQLite");
const QString kPostgreSQL = QStringLiteral("PostgreSQL");

QString sectionError(const QString &what)
{
    return QStringLiteral("myini.ini 的[数据库]设置有误：%1").arg(what);
}

Error passwordRefused()
{
    return Error{sectionError(QStringLiteral(
        "不能在这里写密码。请把数据库密码写在 ~/.pgpass 文件中，或放在环境变量 PGPASSWORD 中。"))};
}

void setParameter(QList<DatabaseSettings::Parameter> &parameters, const QString &keyword, const QString &value)
{
    for (auto &p : parameters) {
        if (p.first == keyword) {
            p.second = value;
            return;
        }
    }
    parameters.append({keyword, value});
}

Status checkPort(const QString &value)
{
    bool isNumber = false;
    const int port = value.toInt(&isNumber, 10);
    if (!isNumber || port < 1 || port > 65535)
        return Error{sectionError(QStringLiteral("端口“%1”不是 1 到 65535 之间的整数。").arg(value))};
    return {};
}

// keyword=value pairs separated by blanks; a value may be quoted with single
// quotes; a backslash takes the next character as it is (libpq's rules).
Result<QList<DatabaseSettings::Parameter>> parseKeywordValue(const QString &text)
{
    QList<DatabaseSettings::Parameter> parameters;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const qsizetype keyStart = i;
        while (i < n && !text[i].isSpace() && text[i] != u'=')
            ++i;
        const QString keyword = text.mid(keyStart, i - keyStart);
        skipBlanks();
        if (i >= n || text[i] != u'=')
            return Error{QStringLiteral("“%1”后面缺少“=”").arg(keyword)};
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\\' && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed)
                return Error{QStringLiteral("“%1”的值缺少结尾的单引号").arg(keyword)};
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == u'\\' && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        setParameter(parameters, keyword, value);
    }
    return parameters;
}

// postgresql://user@host:port/dbname?keyword=value&...
Result<QList<DatabaseSettings::Parameter>> parseUri(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return Error{QStringLiteral("无法识别“%1”：%2").arg(text, url.errorString())};
    QList<DatabaseSettings::Parameter> parameters;
    if (!url.password().isEmpty())
        setParameter(parameters, kPassword, url.password());
    if (!url.host().isEmpty())
        setParameter(parameters, kHost, url.host());
    if (url.port() != -1)
        setParameter(parameters, kPort, QString::number(url.port()));
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.size() > 1)
        setParameter(parameters, kDatabaseName, path.mid(1));
    if (!url.userName().isEmpty())
        setParameter(parameters, kUser, url.userName(QUrl::FullyDecoded));
    const QUrlQuery query(url);
    for (const auto &[keyword, value] : query.queryItems(QUrl::FullyDecoded))
        setParameter(parameters, keyword, value);
    return parameters;
}

} // namespace

QString DatabaseSettings::parameter(const QString &keyword) const
{
    for (const auto &p : parameters) {
        if (p.first == keyword)
            return p.second;
    }
    return {};
}

QString DatabaseSettings::connectionString() const
{
    QStringList parts;
    for (const auto &[keyword, value] : parameters) {
        QString quoted = value;
        quoted.replace(u'\\', QStringLiteral("\\\\"));
        quoted.replace(u'\'', QStringLiteral("\\'"));
        parts << keyword + QStringLiteral("='") + quoted + u'\'';
    }
    return parts.join(u' ');
}

Result<QList<DatabaseSettings::Parameter>> DatabaseSettings::parseConnectionString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive))
        return parseUri(trimmed);
    return parseKeywordValue(trimmed);
}

Result<DatabaseSettings> DatabaseSettings::read()
{
    return fromIni(IniFile::load(AppPaths::settingsFile()));
}

Result<DatabaseSettings> DatabaseSettings::fromIni(const IniFile &ini)
{
    DatabaseSettings settings;
    const QStringList keys = ini.keys(kSection);
    bool namesServer = false;
    for (const QString &key : keys) {
        const QString k = key.toLower();
        if (k == kPassword)
            return passwordRefused();
        if (k != kEngine && k != kConnectionString && k != kHost && k != kPort && k != kDatabaseName
            && k != kDatabaseAlias && k != kUser)
            return Error{sectionError(QStringLiteral("不认识的设置项“%1”。").arg(key))};
        if (k != kEngine && !ini.readString(kSection, key, QString()).isEmpty())
            namesServer = true;
    }

    const QString engine = ini.readString(kSection, kEngine, QString());
    if (engine.isEmpty()) {
        if (namesServer)
            return Error{sectionError(QStringLiteral(
                "写了数据库服务器，却没有写 engine=PostgreSQL（或 engine=SQLite）。"))};
        return settings;
    }
    if (engine.compare(kSQLite, Qt::CaseInsensitive) == 0)
        return settings; // the server keys may stay in the file for later
    if (engine.compare(kPostgreSQL, Qt::CaseInsensitive) != 0)
        return Error{sectionError(QStringLiteral("engine 只能是 SQLite 或 PostgreSQL，而不是“%1”。").arg(engine))};
    settings.engine = Engine::PostgreSQL;

    const QString connectionString = ini.readString(kSection, kConnectionString, QString());
    if (!connectionString.isEmpty()) {
        auto parsed = parseConnectionString(connectionString);
        if (!parsed)
            return Error{sectionError(QStringLiteral("连接串：%1。").arg(parsed.errorText()))};
        settings.parameters = parsed.value();
    }
    const std::pair<QString, QString> ownKeys[] = {
        {kHost, kHost}, {kPort, kPort}, {kDatabaseAlias, kDatabaseName}, {kDatabaseName, kDatabaseName},
        {kUser, kUser}};
    for (const auto &[key, keyword] : ownKeys) {
        const QString value = ini.readString(kSection, key, QString());
        if (!value.isEmpty())
            setParameter(settings.parameters, keyword, value);
    }
    for (const auto &[keyword, value] : settings.parameters) {
        if (keyword.compare(kPassword, Qt::CaseInsensitive) == 0)
            return passwordRefused();
        if (keyword == kPort)
            if (Status port = checkPort(value); !port)
                return port.error();
        // libpq would read such a dbname as a whole connection string of its
        // own, with whatever password it names.
        if (keyword == kDatabaseName
            && (value.contains(u'=')
                || (value.startsWith(QStringLiteral("postgres"), Qt::CaseInsensitive)
                    && value.contains(QStringLiteral("://")))))
            return Error{sectionError(QStringLiteral("数据库名（dbname）不能是连接串。"))};
    }
    return settings;
}
