#include "base/databasesettings.h"

#include "base/apppaths.h"
#include "base/inifile.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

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
const QString kHostAddress = QStringLiteral("hostaddr");
const QString kSessionAttributes = QStringLiteral("target_session_attrs");
// Where the reading connections go: standby or primary.
const QString kReading = QStringLiteral("读取");
const QString kReadFromStandby = QStringLiteral("standby");
const QString kReadFromPrimary = QStringLiteral("primary");
// What the saving connection may ask of the server it connects to: every
// other value (read-only, standby, prefer-standby) would send the saves to a
// server that cannot take them.
const QStringList kWritableSessionAttributes{QStringLiteral("any"), QStringLiteral("read-write"),
                                             QStringLiteral("primary")};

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

// One port, or one per server separated by commas (an empty one: libpq's
// default port for that server).
Status checkPort(const QString &value)
{
    const QStringList ports = value.split(u',');
    for (const QString &entry : ports) {
        if (entry.isEmpty() && ports.size() > 1)
            continue;
        bool isNumber = false;
        const int port = entry.toInt(&isNumber, 10);
        if (!isNumber || port < 1 || port > 65535)
            return Error{sectionError(QStringLiteral("端口“%1”不是 1 到 65535 之间的整数。").arg(entry))};
    }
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

// The servers of a URI's authority, host[:port] separated by commas (an
// IPv6 address in brackets), as libpq's host and port lists.
std::pair<QString, QString> splitServers(const QString &servers)
{
    QStringList hosts, ports;
    bool anyPort = false;
    for (const QString &server : servers.split(u',')) {
        QString host = server, port;
        const qsizetype bracket = server.lastIndexOf(u']');
        const qsizetype colon = server.lastIndexOf(u':');
        if (colon > bracket) {
            host = server.left(colon);
            port = server.mid(colon + 1);
            anyPort = true;
        }
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        hosts << QUrl::fromPercentEncoding(host.toUtf8());
        ports << port;
    }
    return {hosts.join(u','), anyPort ? ports.join(u',') : QString()};
}

// postgresql://user@host:port/dbname?keyword=value&..., or with several
// servers: postgresql://user@host1:port1,host2:port2/dbname
Result<QList<DatabaseSettings::Parameter>> parseUri(const QString &text)
{
    const qsizetype authorityStart = text.indexOf(QStringLiteral("://")) + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < text.size() && text[authorityEnd] != u'/' && text[authorityEnd] != u'?')
        ++authorityEnd;
    const QString authority = text.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype at = authority.lastIndexOf(u'@');
    const QString servers = authority.mid(at + 1);
    if (servers.contains(u',')) {
        // Several servers, which QUrl does not read: the rest of the URI is
        // read with the first server alone, then the lists replace it.
        const auto [hosts, ports] = splitServers(servers);
        auto parsed = parseUri(text.left(authorityStart) + authority.left(at + 1) + QStringLiteral("server")
                               + text.mid(authorityEnd));
        if (!parsed)
            return parsed;
        QList<DatabaseSettings::Parameter> parameters;
        for (const auto &p : parsed.value()) {
            if (p.first != kHost)
                parameters.append(p);
        }
        parameters.prepend({kHost, hosts});
        if (!ports.isEmpty())
            setParameter(parameters, kPort, ports);
        return parameters;
    }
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

int DatabaseSettings::serverCount() const
{
    int count = 1;
    for (const QString &keyword : {kHost, kHostAddress}) {
        const QString value = parameter(keyword);
        if (!value.isEmpty())
            count = std::max(count, int(value.count(u',')) + 1);
    }
    return count;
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
            && k != kDatabaseAlias && k != kUser && k != kSessionAttributes && k != kReading)
            return Error{sectionError(QStringLiteral("不认识的设置项“%1”。").arg(key))};
        if (k != kEngine && k != kReading && !ini.readString(kSection, key, QString()).isEmpty())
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
        {kHost, kHost},           {kPort, kPort}, {kDatabaseAlias, kDatabaseName}, {kDatabaseName, kDatabaseName},
        {kUser, kUser}, {kSessionAttributes, kSessionAttributes}};
    for (const auto &[key, keyword] : ownKeys) {
        const QString value = ini.readString(kSection, key, QString());
        if (!value.isEmpty())
            setParameter(settings.parameters, keyword, value);
    }
    const QString reading = ini.readString(kSection, kReading, QString());
    if (reading.compare(kReadFromStandby, Qt::CaseInsensitive) == 0)
        settings.reading = Reading::Standby;
    else if (!reading.isEmpty() && reading.compare(kReadFromPrimary, Qt::CaseInsensitive) != 0)
        return Error{sectionError(QStringLiteral("读取只能是 standby（备用服务器）或 primary（主服务器），而不是“%1”。")
                                      .arg(reading))};
    for (const auto &[keyword, value] : settings.parameters) {
        if (keyword.compare(kPassword, Qt::CaseInsensitive) == 0)
            return passwordRefused();
        // Qt's driver hands the parameters on with every ";" made a blank.
        if (value.contains(u';'))
            return Error{sectionError(QStringLiteral("“%1”的值不能含分号（;）。").arg(keyword))};
        if (keyword == kSessionAttributes && !kWritableSessionAttributes.contains(value))
            return Error{sectionError(
                QStringLiteral("target_session_attrs 只能是 read-write、primary 或 any，而不是“%1”："
                               "收银机保存时必须连到能写入的服务器。要从备用服务器读取，请写 读取=standby。")
                    .arg(value))};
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
