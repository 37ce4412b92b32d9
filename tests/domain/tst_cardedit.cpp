/*
 * Tests editing, renumbering, deleting and re-passwording stored-value cards on each database
 * engine. Each test builds cards A and C with journal rows and one collections row, calls CardEdit
 * or CardPassword, and then reads the tables directly to check the result. Triggers that make the
 * journal refuse updates and deletes show that a save or deletion failing part-way leaves every
 * table as it was. The clock is fixed and operator 0004 is logged in, so the collections row a
 * deletion writes has a known date, time and handler.
 */
#include "base/clock.h"
#include "base/session.h"
#include "db/schema.h"
#include "domain/cards/cardedit.h"
#include "domain/cards/cardpassword.h"

#include "support/testenv.h"

#include <QTest>

namespace {

// Writes one journal row on the given card with fixed old holder fields and date. The amount is
// stored both as received and as the booked amount, so a renumber's rewrite of the holder fields
// shows in journalOf.
void addJournal(const QString &number, qlonglong units, const QString &remark)
{
    TestEnv::exec(R"(INSERT INTO "流水" ("实收金额", "姓名", "性别", "备注", "卡号", "使用单位", "操作类别", "金额", "日期", "时间", "经手人")
                     VALUES (?, '旧名', '男', ?, ?, '旧单位', '旧卡充值', ?, '2024-01-02', '08:00:00', '0001'))",
                  {units, remark, number, units});
}

// A card A with two journal rows and a card C with one; 40 yuan collected.
void cardsWithHistory()
{
    // 35.5 yuan is stored as 355000 units. It matches A's two journal rows below, 500000 - 145000
    // = 355000.
    TestEnv::addCard(QStringLiteral("A"), QStringLiteral("35.5"), QStringLiteral("旧名"), QStringLiteral("pw"),
                     QStringLiteral("男"), QStringLiteral("旧单位"), QStringLiteral("卡备注"));
    // Card C gets no password argument. The password checks rely on its password being empty.
    TestEnv::addCard(QStringLiteral("C"), QStringLiteral("9"), QStringLiteral("丙"));
    addJournal(QStringLiteral("A"), 500000, QStringLiteral("第一次"));
    addJournal(QStringLiteral("A"), -145000, QStringLiteral("第二次"));
    addJournal(QStringLiteral("C"), 90000, QStringLiteral("丙的"));
    // One collections row of 40 yuan (400000 units). Tests compare against it to show what a save
    // added or left alone.
    TestEnv::exec(R"(INSERT INTO "收款记录" ("备注", "金额", "日期", "时间", "类别", "经手人") VALUES ('', 400000, '2024-01-02', '08:00:00', '新卡充值', '0001'))");
}

// Builds an edit moving oldNumber to number with new name, sex, organisation and remark, so every
// changed field is visible afterwards.
CardEditForm edit(const QString &oldNumber, const QString &number)
{
    CardEditForm f;
    f.oldNumber = oldNumber;
    f.number = number;
    f.name = QStringLiteral("新名");
    f.sex = QStringLiteral("女");
    f.organisation = QStringLiteral("新单位");
    f.remark = QStringLiteral("新备注");
    return f;
}

// Joins each row's number, name, sex, organisation, remark and amount with commas, and the rows
// with '|' in id order. No rows give a null aggregate, which reads back as an empty string.
QString journalOf(const QString &number)
{
    if (TestEnv::onPostgres())
        return TestEnv::scalar(R"(SELECT string_agg("卡号" || ',' || "姓名" || ',' || "性别" || ',' || "使用单位" || ',' || "备注" || ',' || "金额", '|' ORDER BY "id")
                                  FROM "流水" WHERE "卡号" = ?)", {number})
            .toString();
    return TestEnv::scalar(R"(SELECT group_concat("卡号" || ',' || "姓名" || ',' || "性别" || ',' || "使用单位" || ',' || "备注" || ',' || "金额", '|')
                              FROM (SELECT * FROM "流水" WHERE "卡号" = ? ORDER BY "id"))", {number})
        .toString();
}

// Makes every change of the journal fail, as a failing statement half-way
// through a save would.
void journalRefusesChanges()
{
    // PostgreSQL triggers need a function to raise the error. Its message is what
    // aFailingSaveChangesNothing looks for in the error text.
    if (TestEnv::onPostgres()) {
        TestEnv::exec(R"(CREATE FUNCTION "流水被锁定"() RETURNS trigger LANGUAGE plpgsql AS
                         'BEGIN RAISE EXCEPTION ''流水被锁定''; END')");
        TestEnv::exec(R"(CREATE TRIGGER "no_update" BEFORE UPDATE ON "流水" FOR EACH ROW EXECUTE FUNCTION "流水被锁定"())");
        TestEnv::exec(R"(CREATE TRIGGER "no_delete" BEFORE DELETE ON "流水" FOR EACH ROW EXECUTE FUNCTION "流水被锁定"())");
        return;
    }
    // Only updates and deletes are refused, so inserts into the journal still work.
    TestEnv::exec(R"(CREATE TRIGGER "no_update" BEFORE UPDATE ON "流水" BEGIN SELECT RAISE(ABORT, '流水被锁定'); END)");
    TestEnv::exec(R"(CREATE TRIGGER "no_delete" BEFORE DELETE ON "流水" BEGIN SELECT RAISE(ABORT, '流水被锁定'); END)");
}

} // namespace

class TestCardEdit : public QObject {
    Q_OBJECT
private slots:
    // Every test once per engine.
    void initTestCase_data() { TestEnv::addEngineRows(); }

    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        Session::logIn(QStringLiteral("0004"), QString());
        Clock::setFixedForTesting(QDateTime(QDate(2024, 8, 9), QTime(16, 0, 1)));
    }
    void cleanup() { Clock::setFixedForTesting({}); }

    // Each row gives the number entered when editing card A, the expected refusal message (empty
    // means accepted) and the emptyNumber flag the refusal must carry.
    void checks_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("emptyNumber");
        QTest::newRow("empty") << "" << CardEdit::kNumberEmpty << false;
        QTest::newRow("another card's") << "C" << CardEdit::kNumberTaken << true;
        QTest::newRow("its own") << "A" << QString() << false;
        QTest::newRow("a free one") << "B" << QString() << false;
    }
    void checks()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(bool, emptyNumber);
        TestEnv env;
        cardsWithHistory();
        // The check itself succeeds. An empty optional in its value means the edit is accepted,
        // otherwise it holds the refusal.
        const auto checked = CardEdit::check(edit(QStringLiteral("A"), number));
        QVERIFY(checked.ok());
        QCOMPARE(checked.value().has_value(), !message.isEmpty());
        if (checked.value()) {
            QCOMPARE(checked.value()->message, message);
            QCOMPARE(checked.value()->emptyNumber, emptyNumber);
        }
    }

    // The card takes the new number and holder fields and keeps its balance
    // and password; its journal rows follow with their own remarks; the
    // other card and the collections stay.
    void renumberingCarriesTheJournal()
    {
        TestEnv env;
        cardsWithHistory();
        // Renumbers A to B. The save must rewrite the card row and every journal row of A
        // together.
        const auto saved = CardEdit::save(edit(QStringLiteral("A"), QStringLiteral("B")));
        QVERIFY2(saved.ok(), qPrintable(saved.errorText()));
        QCOMPARE(saved.value(), CardEdit::Outcome::Done);
        // Balance 355000 and password pw carry over, and the holder fields and remark are the new
        // ones.
        QCOMPARE(TestEnv::scalar(R"(SELECT "卡号" || '|' || "金额" || '|' || "使用单位" || '|' || "姓名" || '|' || "性别" || '|' || "密码" || '|' || "备注" FROM "卡信息" WHERE "卡号" = 'B')").toString(),
                 QStringLiteral("B|355000|新单位|新名|女|pw|新备注"));
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "卡号" = 'A')").toInt(), 0);
        // Both rows move to B with the new holder fields but keep their own remarks and amounts.
        // C's row is untouched.
        QCOMPARE(journalOf(QStringLiteral("B")), QStringLiteral("B,新名,女,新单位,第一次,500000|B,新名,女,新单位,第二次,-145000"));
        QCOMPARE(journalOf(QStringLiteral("A")), QString());
        QCOMPARE(journalOf(QStringLiteral("C")), QStringLiteral("C,旧名,男,旧单位,丙的,90000"));
        // Still the one collections row: renumbering books no money.
        QCOMPARE(TestEnv::count(schema::kCollections), 1);

        // Saving the same number again changes nothing but the fields.
        QVERIFY(CardEdit::save(edit(QStringLiteral("B"), QStringLiteral("B"))).ok());
        // Still two cards and three journal rows, so saving B onto itself added or removed
        // nothing.
        QCOMPARE(TestEnv::count(schema::kCards), 2);
        QCOMPARE(TestEnv::count(schema::kJournal), 3);
    }

    void aFailingSaveChangesNothing()
    {
        TestEnv env;
        cardsWithHistory();
        // Another card took the number since the check: the key refuses it.
        TestEnv::addCard(QStringLiteral("B"), QStringLiteral("1"));
        auto saved = CardEdit::save(edit(QStringLiteral("A"), QStringLiteral("B")));
        QVERIFY(!saved.ok());
        // The journal refuses its part after the card row was rewritten.
        journalRefusesChanges();
        // The card row would be rewritten first and then the journal update fails. The checks
        // after this show the whole save rolled back: A keeps its old name, D doesn't exist, and
        // both journal rows still read A with the old name.
        saved = CardEdit::save(edit(QStringLiteral("A"), QStringLiteral("D")));
        QVERIFY(!saved.ok());
        QVERIFY2(saved.errorText().contains(QStringLiteral("流水被锁定")), qPrintable(saved.errorText()));
        QCOMPARE(TestEnv::scalar(R"(SELECT "姓名" FROM "卡信息" WHERE "卡号" = 'A')").toString(), QStringLiteral("旧名"));
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "卡号" = 'D')").toInt(), 0);
        QCOMPARE(journalOf(QStringLiteral("A")).count(QStringLiteral("A,旧名")), 2);
    }

    // A deletion books the balance the card holds now, negated, and leaves no
    // card and no journal row of it.
    void deletionBooksTheBalanceAndRemovesTheHistory()
    {
        TestEnv env;
        cardsWithHistory();
        // A payment elsewhere after the card was listed.
        TestEnv::exec(R"(UPDATE "卡信息" SET "金额" = 205000 WHERE "卡号" = 'A')");
        const auto removed = CardEdit::remove(QStringLiteral("A"), Session::operatorId());
        QVERIFY2(removed.ok(), qPrintable(removed.errorText()));
        QCOMPARE(removed.value(), CardEdit::Outcome::Done);
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "卡号" = 'A')").toInt(), 0);
        QCOMPARE(journalOf(QStringLiteral("A")), QString());
        QCOMPARE(journalOf(QStringLiteral("C")), QStringLiteral("C,旧名,男,旧单位,丙的,90000"));
        QCOMPARE(TestEnv::count(schema::kCollections), 2);
        // The newest collections row is the deletion's: the negated balance, the fixed clock's
        // date and time, and operator 0004.
        QCOMPARE(TestEnv::scalar(R"(SELECT "备注" || '|' || "金额" || '|' || "日期" || '|' || "时间" || '|' || "类别" || '|' || "经手人" FROM "收款记录" ORDER BY "id" DESC LIMIT 1)").toString(),
                 QStringLiteral("删除储值卡|-205000|2024-08-09|16:00:01|旧卡充值|0004"));
        // The operator's collections fall by the balance the card held.
        QCOMPARE(TestEnv::scalar(R"(SELECT SUM("金额") FROM "收款记录")").toLongLong(), 400000LL - 205000LL);
    }

    void aCardThatWentMeanwhileWritesNothing()
    {
        TestEnv env;
        cardsWithHistory();
        // The card is removed behind the edit's back. Both remove and save must then report
        // NoSuchCard and write no journal or collections row.
        TestEnv::exec(R"(DELETE FROM "卡信息" WHERE "卡号" = 'A')");
        const int before = TestEnv::count(schema::kJournal) + TestEnv::count(schema::kCollections);
        QCOMPARE(CardEdit::remove(QStringLiteral("A"), Session::operatorId()).value(), CardEdit::Outcome::NoSuchCard);
        QCOMPARE(CardEdit::save(edit(QStringLiteral("A"), QStringLiteral("B"))).value(), CardEdit::Outcome::NoSuchCard);
        QCOMPARE(TestEnv::count(schema::kJournal) + TestEnv::count(schema::kCollections), before);
        QCOMPARE(journalOf(QStringLiteral("B")), QString());
    }

    void aFailingDeletionChangesNothing()
    {
        TestEnv env;
        cardsWithHistory();
        // With the journal's delete refused, the deletion fails. Cards, collections and journal
        // counts show its collections row and card delete were undone too.
        journalRefusesChanges();
        const auto removed = CardEdit::remove(QStringLiteral("A"), Session::operatorId());
        QVERIFY(!removed.ok());
        QCOMPARE(TestEnv::count(schema::kCards), 2);
        QCOMPARE(TestEnv::count(schema::kCollections), 1);
        QCOMPARE(TestEnv::count(schema::kJournal), 3);
    }

    // Each row gives the card number, the old password entered, the repeated new password (the
    // first new one is always "new"), the expected message and the expected focus as an int.
    void passwordChecks_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        using F = PasswordChangeRefusal::Focus;
        QTest::newRow("no number") << "" << "pw" << "new" << CardPassword::kIncomplete << int(F::None);
        // Passwords compare case-sensitively, so "PW" doesn't match "pw".
        QTest::newRow("old in another case") << "A" << "PW" << "new" << CardPassword::kWrongOld << int(F::OldPassword);
        // A wrong old password and mismatched new ones both apply here. The old one is reported,
        // so it is checked first.
        QTest::newRow("old checked before the new ones") << "A" << "" << "other" << CardPassword::kWrongOld << int(F::OldPassword);
        QTest::newRow("new ones differ") << "A" << "pw" << "New" << CardPassword::kPasswordsDiffer << int(F::NewPassword);
        QTest::newRow("all right") << "A" << "pw" << "new" << QString() << 0;
        // Card C has an empty password, so an empty old password matches it.
        QTest::newRow("empty password, empty old") << "C" << "" << "new" << QString() << 0;
        // An empty repeat differs from "new", so it is refused as a mismatch, not as incomplete.
        QTest::newRow("new password empty") << "A" << "pw" << "" << CardPassword::kPasswordsDiffer << int(F::NewPassword);
    }
    void passwordChecks()
    {
        QFETCH(QString, number);
        QFETCH(QString, old);
        QFETCH(QString, again);
        QFETCH(QString, message);
        QFETCH(int, focus);
        TestEnv env;
        cardsWithHistory();
        const auto checked = CardPassword::check({number, old, QStringLiteral("new"), again});
        QVERIFY(checked.ok());
        QCOMPARE(checked.value().has_value(), !message.isEmpty());
        if (checked.value()) {
            QCOMPARE(checked.value()->message, message);
            // Rows without a refusal give focus 0, which this line never reads.
            QCOMPARE(int(checked.value()->focus), focus);
        }
    }

    void passwordChangeAndRecovery()
    {
        TestEnv env;
        cardsWithHistory();
        // The changed password is what recovery returns afterwards.
        QCOMPARE(CardPassword::change(QStringLiteral("C"), QStringLiteral("9z")).value(), CardPassword::Outcome::Changed);
        QCOMPARE(CardPassword::recover(QStringLiteral("C")).value(), std::optional<QString>(QStringLiteral("9z")));
        QCOMPARE(CardPassword::recover(QStringLiteral("A")).value(), std::optional<QString>(QStringLiteral("pw")));
        // Recovery finds the number exactly as given.
        QCOMPARE(CardPassword::recover(QStringLiteral(" C")).value(), std::optional<QString>());
        // A card that went after its lookup: nothing changed, nothing written.
        QCOMPARE(CardPassword::change(QStringLiteral("Z"), QStringLiteral("x")).value(), CardPassword::Outcome::NoSuchCard);
        QCOMPARE(TestEnv::scalar(R"(SELECT COUNT(*) FROM "卡信息" WHERE "密码" = 'x')").toInt(), 0);
        // Nothing is booked for a password change.
        QCOMPARE(TestEnv::count(schema::kJournal), 3);
        QCOMPARE(TestEnv::count(schema::kCollections), 1);
    }
};

QTEST_MAIN(TestCardEdit)
#include "tst_cardedit.moc"
