#include "db/cardbatchwriter.h"

#include "db/database.h"
#include "db/sql.h"

namespace {

// %1: the numbers, "(:n0), (:n1), ...". Portable: both SQLite and PostgreSQL
// call the column of a VALUES table "column1".
const QString kInsertCards = QStringLiteral(
    R"(INSERT INTO "卡信息" ("卡号", "金额", "使用单位", "姓名", "性别", "密码", "备注")
       SELECT "n"."column1", CAST(:balance AS BIGINT), :organisation, :name, :sex, :password, :remark
       FROM (VALUES %1) AS "n")");

const QString kInsertJournal = QStringLiteral(
    R"(INSERT INTO "流水" ("实收金额", "姓名", "性别", "备注", "卡号", "使用单位", "操作类别", "金额", "日期", "时间", "经手人", "记账号")
       SELECT CAST(:received AS BIGINT), :name, :sex, :remark, "n"."column1", :organisation, :category,
              CAST(:amount AS BIGINT), :date, :time, :handler, :booking
       FROM (VALUES %1) AS "n")");

Status prepared(QSqlQuery &query, const QString &statement)
{
    query = QSqlQuery(Database::connection());
    if (!query.prepare(statement))
        return Error{sql::errorText(query)};
    return {};
}

} // namespace

CardBatchWriter::CardBatchWriter(const CardRecord &card, const JournalRecord &journal)
    : m_card(card)
    , m_journal(journal)
{
    for (int i = 0; i < kCardsPerStatement; ++i)
        m_placeholders << QStringLiteral(":n%1").arg(i);
}

Result<CardBatchWriter::Statements *> CardBatchWriter::statementsFor(int count)
{
    if (auto it = m_statements.find(count); it != m_statements.end())
        return &it->second;

    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << u'(' + m_placeholders[i] + u')';
    const QString values = rows.join(QStringLiteral(", "));
    Statements s;
    if (Status ok = prepared(s.cards, kInsertCards.arg(values)); !ok)
        return ok.error();
    if (Status ok = prepared(s.journal, kInsertJournal.arg(values)); !ok)
        return ok.error();

    // The values every card shares, bound once.
    s.cards.bindValue(QStringLiteral(":balance"), qlonglong(m_card.balance.units()));
    s.cards.bindValue(QStringLiteral(":organisation"), sql::text(m_card.organisation));
    s.cards.bindValue(QStringLiteral(":name"), sql::text(m_card.name));
    s.cards.bindValue(QStringLiteral(":sex"), sql::text(m_card.sex));
    s.cards.bindValue(QStringLiteral(":password"), sql::text(m_card.password));
    s.cards.bindValue(QStringLiteral(":remark"), sql::text(m_card.remark));

    s.journal.bindValue(QStringLiteral(":received"), qlonglong(m_journal.received.units()));
    s.journal.bindValue(QStringLiteral(":name"), sql::text(m_journal.name));
    s.journal.bindValue(QStringLiteral(":sex"), sql::text(m_journal.sex));
    s.journal.bindValue(QStringLiteral(":remark"), sql::text(m_journal.remark));
    s.journal.bindValue(QStringLiteral(":organisation"), sql::text(m_journal.organisation));
    s.journal.bindValue(QStringLiteral(":category"), sql::text(m_journal.category));
    s.journal.bindValue(QStringLiteral(":amount"), qlonglong(m_journal.amount.units()));
    s.journal.bindValue(QStringLiteral(":date"), Database::dateValue(m_journal.date));
    s.journal.bindValue(QStringLiteral(":time"), Database::timeValue(m_journal.time));
    s.journal.bindValue(QStringLiteral(":handler"), sql::text(m_journal.handler));
    s.journal.bindValue(QStringLiteral(":booking"), m_journal.booking.isEmpty()
                                                        ? QVariant(QMetaType::fromType<QString>())
                                                        : QVariant(m_journal.booking));
    return &m_statements.insert_or_assign(count, std::move(s)).first->second;
}

Status CardBatchWriter::write(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return {};
    if (numbers.size() > kCardsPerStatement)
        return Error{QStringLiteral("一次写入的卡太多")};
    const Result<Statements *> statements = statementsFor(int(numbers.size()));
    if (!statements)
        return statements.error();
    for (QSqlQuery *query : {&statements.value()->cards, &statements.value()->journal}) {
        for (int i = 0; i < numbers.size(); ++i)
            query->bindValue(m_placeholders[i], sql::text(numbers[i]));
        if (!query->exec())
            return Error{sql::errorText(*query)};
        if (query->numRowsAffected() != numbers.size())
            return Error{QStringLiteral("批量发卡只写入了%1张卡中的%2张").arg(numbers.size()).arg(query->numRowsAffected())};
    }
    return {};
}
