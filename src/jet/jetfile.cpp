#include "jet/jetfile.h"

#include "jet/jettable.h"
#include "jet/mdbhandle.h"

#include <QDir>
#include <QFile>

namespace {

// The first bytes of a Jet 4 file: a page of type 0, the format's name, and
// the version byte (0 Jet 3, 1 Jet 4, 2 and up the later ACE formats, which
// begin "Standard ACE DB").
constexpr qint64 kMagicOffset = 4;
const QByteArray kJetMagic = QByteArrayLiteral("Standard Jet DB");
const QByteArray kAceMagic = QByteArrayLiteral("Standard ACE DB");
constexpr qint64 kVersionOffset = 0x14;
constexpr char kJet3 = 0;
constexpr char kJet4 = 1;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Whether the file begins as a Jet 4 database does; otherwise why not.
Status checkHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("无法打开文件“%1”：%2").arg(shown(path), file.errorString())};
    const QByteArray head = file.read(kVersionOffset + 1);
    if (head.size() <= kVersionOffset)
        return Error{QStringLiteral("文件“%1”不是 Access 数据库（文件太短）").arg(shown(path))};
    const QByteArray magic = head.mid(kMagicOffset, kJetMagic.size());
    if (magic == kAceMagic)
        return Error{QStringLiteral("文件“%1”是 Access 2007 或更新版本的数据库（.accdb），不是旧版程序的 Jet 4 数据库")
                         .arg(shown(path))};
    if (magic != kJetMagic)
        return Error{QStringLiteral("文件“%1”不是 Access 数据库").arg(shown(path))};
    if (head[kVersionOffset] == kJet3)
        return Error{QStringLiteral("文件“%1”是 Access 97 格式（Jet 3）的数据库，不是旧版程序的 Jet 4 数据库")
                         .arg(shown(path))};
    if (head[kVersionOffset] != kJet4)
        return Error{QStringLiteral("文件“%1”不是 Jet 4 格式的 Access 数据库").arg(shown(path))};
    return {};
}

} // namespace

JetFile::JetFile(const QString &path, std::shared_ptr<MdbHandleOwner> handle)
    : m_path(path)
    , m_handle(std::move(handle))
{
}

JetFile::~JetFile() = default;

Result<std::unique_ptr<JetFile>> JetFile::open(const QString &path)
{
    if (Status header = checkHeader(path); !header)
        return header.error();
    auto handle = std::make_shared<MdbHandleOwner>();
    handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!handle->mdb)
        return Error{QStringLiteral("无法读取 Access 数据库“%1”").arg(shown(path))};
    if (handle->mdb->f->jet_version != MDB_VER_JET4)
        return Error{QStringLiteral("文件“%1”不是 Jet 4 格式的 Access 数据库").arg(shown(path))};
    if (!mdb_read_catalog(handle->mdb, MDB_TABLE))
        return Error{QStringLiteral("无法读取 Access 数据库“%1”中的表目录，文件可能已经损坏").arg(shown(path))};
    return std::unique_ptr<JetFile>(new JetFile(path, std::move(handle)));
}

QStringList JetFile::tables() const
{
    QStringList names;
    MdbHandle *mdb = m_handle->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

Result<std::unique_ptr<JetTable>> JetFile::table(const QString &name) const
{
    MdbHandle *mdb = m_handle->mdb;
    const QByteArray wanted = name.toUtf8();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry) || wanted != entry->object_name)
            continue;
        MdbTableDef *def = mdb_read_table(entry);
        if (!def)
            return Error{QStringLiteral("无法读取表“%1”的定义，文件可能已经损坏").arg(name)};
        if (!mdb_read_columns(def)) {
            mdb_free_tabledef(def);
            return Error{QStringLiteral("无法读取表“%1”的列，文件可能已经损坏").arg(name)};
        }
        mdb_rewind_table(def);
        return JetTable::open(m_handle, def);
    }
    return Error{QStringLiteral("数据库中没有表“%1”").arg(name)};
}
