#include "domain/cards/batchissue.h"

#include "base/clock.h"
#include "base/session.h"
#include "base/textutil.h"
#include "db/cardbatchwriter.h"
#include "db/cardstore.h"
#include "db/journalstore.h"
#include "db/records.h"
#include "db/schema.h"
#include "db/transaction.h"

const QString BatchIssue::kStartMissing = QStringLiteral("请输入起始卡号！");
const QString BatchIssue::kCountMissing = QStringLiteral("请输入发卡数量！");
const QString BatchIssue::kFirstRechargeMissing = QStringLiteral("请输入首次充值金额！");
const QString BatchIssue::kReceivedMissing = QStringLiteral("请输入实收金额！");
const QString BatchIssue::kPasswordsDiffer = QStringLiteral("两次密码不一致！");
const QString BatchIssue::kCountNegative = QStringLiteral("发卡数量不能为负！");
const QString BatchIssue::kAmountNegative = QStringLiteral("金额不能为负！");
const QString BatchIssue::kIssued = QStringLiteral("批量发卡完成！");
const QString BatchIssue::kNumberInUse = QStringLiteral("卡号“%1”已经存在，本批次的卡一张也没有发出。");
const QString BatchIssue::kCancelled = QStringLiteral("批量发卡已取消，本批次的卡一张也没有发出。");

namespace {

// A whole number as typed: an optional sign and digits. nullopt when the
// text is not one; numbers beyond the 64-bit range read as beyond it.
std::optional<qint64> wholeNumber(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        // Anything past the card numbers' range stays just past it.
        if (value <= BatchIssue::kLargestNumber)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

Result<qint64> cardNumberPart(const QString &text, const QString &what)
{
    const std::optional<qint64> n = wholeNumber(text);
    if (!n)
        return Error{QStringLiteral("%1“%2”不是有效的整数").arg(what, text)};
    if (*n > BatchIssue::kLargestNumber || *n < -BatchIssue::kLargestNumber - 1)
        return Error{QStringLiteral("%1“%2”超出范围，最大为%3").arg(what, text).arg(BatchIssue::kLargestNumber)};
    return *n;
}

} // namespace

std::optional<BatchRefusal> BatchIssue::check(const BatchForm &form)
{
    using Focus = BatchRefusal::Focus;
    if (form.start.isEmpty())
        return BatchRefusal{kStartMissing, Focus::Start};
    if (form.count.isEmpty())
        return BatchRefusal{kCountMissing, Focus::Count};
    // "-5" gets past the key filter (typed after the digits, or pasted): it
    // would book money for no cards.
    if (const std::optional<qint64> count = wholeNumber(form.count); count && *count < 0)
        return BatchRefusal{kCountNegative, Focus::Count};
    if (form.firstRecharge.isEmpty())
        return BatchRefusal{kFirstRechargeMissing, Focus::FirstRecharge};
    if (form.received.isEmpty())
        return BatchRefusal{kReceivedMissing, Focus::Received};
    if (form.password != form.passwordAgain)
        return BatchRefusal{kPasswordsDiffer, Focus::Password};
    return std::nullopt;
}

QString BatchIssue::cardNumber(const QString &prefix, qint64 number, int width, const QString &suffix)
{
    return textutil::trimmed(prefix) + QString::number(number).rightJustified(width, u'0')
        + textutil::trimmed(suffix);
}

Result<BatchIssue::Plan> BatchIssue::plan(const BatchForm &form)
{
    Plan p;
    const Result<qint64> start = cardNumberPart(form.start, QStringLiteral("起始卡号"));
    if (!start)
        return start.error();
    const Result<qint64> count = cardNumberPart(form.count, QStringLiteral("发卡数量"));
    if (!count)
        return count.error();
    p.start = start.value();
    p.width = int(form.start.size());
    p.count = std::max<qint64>(count.value(), 0);
    if (p.count > 0 && p.start + p.count - 1 > kLargestNumber)
        return Error{QStringLiteral("起始卡号%1加发卡数量%2超出范围：最后一张卡的号码将大于%3")
                         .arg(form.start, form.count)
                         .arg(kLargestNumber)};
    const Result<Money> firstRecharge = Money::parse(form.firstRecharge);
    if (!firstRecharge)
        return firstRecharge.error();
    const Result<Money> received = Money::parse(form.received);
    if (!received)
        return received.error();
    const Result<Money> total = received.value().times(p.count);
    if (!total)
        return total.error();
    p.firstRecharge = firstRecharge.value();
    p.received = received.value();
    p.total = total.value();
    return p;
}

Result<BatchIssue::Outcome> BatchIssue::issue(const BatchForm &form, const Progress &progress)
{
    const Result<Plan> planned = plan(form);
    if (!planned)
        return planned.error();
    const Plan &p = planned.value();

    Transaction transaction;
    if (Status begun = transaction.begin(); !begun)
        return begun.error();

    // One moment for the whole batch.
    const QDateTime moment = Clock::now();
    const QString handler = Session::operatorId();

    CardRecord card;
    card.balance = p.firstRecharge;
    card.organisation = form.organisation;
    card.name = form.name;
    card.sex = form.sex;
    card.password = form.password;
    card.remark = form.remark;
    JournalRecord journal = JournalRecord::onCard(card, schema::kNewCardRecharge, p.firstRecharge, p.received,
                                                  moment, handler);
    journal.booking = transaction.booking();

    if (p.count > 0) {
        // Progress is reported after whole statements.
        static_assert(kProgressStep % CardBatchWriter::kCardsPerStatement == 0);
        const QString prefix = textutil::trimmed(form.prefix);
        const QString suffix = textutil::trimmed(form.suffix);
        CardBatchWriter writer(card, journal);
        QStringList numbers;
        numbers.reserve(CardBatchWriter::kCardsPerStatement);
        for (qint64 k = 0; k < p.count; ++k) {
            numbers << cardNumber(prefix, p.start + k, p.width, suffix);
            const qint64 done = k + 1;
            if (numbers.size() < CardBatchWriter::kCardsPerStatement && done < p.count)
                continue;
            if (Status written = writer.write(numbers); !written) {
                // The engine's words for a number in use name no number:
                // with the batch gone, the first of these numbers that a
                // card holds is looked up.
                transaction.rollback();
                for (const QString &number : std::as_const(numbers)) {
                    const Result<bool> held = CardStore::exists(number);
                    if (!held)
                        break;
                    if (held.value())
                        return Error{kNumberInUse.arg(number)};
                }
                return written.error();
            }
            numbers.clear();
            if ((done % kProgressStep == 0 || done == p.count) && progress && !progress(done, p.start + done))
                return Outcome::Cancelled;
        }
    }

    CollectionRecord collection;
    collection.remark = form.remark;
    collection.amount = p.total;
    collection.date = moment.date();
    collection.time = moment.time();
    collection.category = schema::kNewCardRecharge;
    collection.handler = handler;
    if (Status booked = JournalStore::insert(collection); !booked)
        return booked.error();

    // The cards' journal rows carry the booking; a batch of none has none.
    if (Status committed = p.count > 0 ? transaction.commitBooking() : transaction.commit(); !committed)
        return committed.error();
    return Outcome::Issued;
}
