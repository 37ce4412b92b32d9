#pragma once

#include "base/money.h"
#include "base/result.h"

#include <QString>

#include <functional>
#include <optional>

// The boxes of the batch issue dialog, as the batch reads them.
struct BatchForm {
    QString prefix;        // Edit1
    QString suffix;        // Edit2
    QString start;         // Edit4: start number, without prefix and suffix
    QString count;         // Edit5
    QString name;          // Edit8
    QString sex;           // ComboBox2
    QString organisation;  // Edit6
    QString firstRecharge; // Edit3: credited to each card
    QString received;      // Edit7: cash taken per card
    QString password;      // Edit10
    QString passwordAgain; // Edit9
    QString remark;        // Memo1
};

// A batch refused by its checks: the message and the box to focus.
struct BatchRefusal {
    enum class Focus { Start, Count, FirstRecharge, Received, Password };
    QString message;
    Focus focus = Focus::Start;
};

// Issuing a run of cards with consecutive numbers: per card a card row and a
// journal row "新卡充值", and one collections row for the cash of the whole
// batch, all in one transaction.
class BatchIssue {
public:
    static const QString kStartMissing;         // "请输入起始卡号！"
    static const QString kCountMissing;         // "请输入发卡数量！"
    static const QString kFirstRechargeMissing; // "请输入首次充值金额！"
    static const QString kReceivedMissing;      // "请输入实收金额！"
    static const QString kPasswordsDiffer;      // "两次密码不一致！"
    static const QString kCountNegative;        // "发卡数量不能为负！"
    static const QString kAmountNegative;       // "金额不能为负！"
    static const QString kIssued;               // "批量发卡完成！"
    static const QString kCancelled;
    static const QString kNumberInUse; // %1: the first number of the batch that a card already holds

    // Card numbers are signed 32-bit whole numbers.
    static constexpr qint64 kLargestNumber = 2147483647;
    // Cards written between two progress reports.
    static constexpr qint64 kProgressStep = 1000;

    // The checks before the batch, in order, on trimmed boxes: a start
    // number, a count (not below 0), both amounts, the passwords alike.
    static std::optional<BatchRefusal> check(const BatchForm &form);

    // The card number of a batch: the trimmed prefix, number padded with
    // zeros on the left to at least width digits, the trimmed suffix.
    static QString cardNumber(const QString &prefix, qint64 number, int width, const QString &suffix);

    // The batch as its boxes give it, converted and checked for range. An
    // error says what cannot be read or lies beyond the card numbers' range.
    struct Plan {
        qint64 start = 0;
        int width = 0;
        qint64 count = 0;
        Money firstRecharge;
        Money received;
        Money total; // received × count, the collections row
    };
    static Result<Plan> plan(const BatchForm &form);

    // Reports cards written so far and the number of the next card, every
    // kProgressStep cards and after the last; answering false cancels.
    using Progress = std::function<bool(qint64 written, qint64 nextNumber)>;

    enum class Outcome { Issued, Cancelled };
    // Writes the batch and commits. Cancelled, an error (a number already in
    // use, a failing statement or commit) roll the whole batch back; an error
    // is returned with its text.
    static Result<Outcome> issue(const BatchForm &form, const Progress &progress);
};
