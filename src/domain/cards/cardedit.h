#pragma once

#include "base/result.h"

#include <QString>

#include <optional>

// The boxes of the card edit and delete dialog, as its save reads them.
struct CardEditForm {
    QString oldNumber;    // the card the dialog was opened for
    QString number;       // Edit1, trimmed
    QString name;         // Edit3
    QString sex;          // ComboBox2
    QString organisation; // Edit2
    QString remark;       // Memo1
};

// A save refused by its checks; the card number box is focused.
struct CardEditRefusal {
    QString message;
    bool emptyNumber = false;
};

// Correcting a card's number and holder data, and deleting a card.
class CardEdit {
public:
    static const QString kNumberEmpty;    // "卡号不能为空！"
    static const QString kNumberTaken;    // "该卡号已经存在！"
    static const QString kSaved;          // "卡信息修改成功！"
    static const QString kDeleteQuestion; // "确实删除本卡号？该操作不可恢复！"
    static const QString kDeleteCaption;  // "删除询问"
    static const QString kDeleted;        // "卡号删除成功！"
    static const QString kDeletedRemark;  // "删除储值卡", the collections row's remark
    static QString cardGone(const QString &oldNumber);

    // The checks before the save: a card number, not held by another card.
    static Result<std::optional<CardEditRefusal>> check(const CardEditForm &form);

    enum class Outcome { Done, NoSuchCard };

    // One transaction: the card row found by the old number takes the new
    // number and holder fields, and its journal rows the new number,
    // organisation, name and sex. NoSuchCard (the card went meanwhile)
    // writes nothing. An error (the number taken meanwhile, a failing
    // statement or commit) rolls back and is returned.
    static Result<Outcome> save(const CardEditForm &form);

    // One transaction: books the card's balance, as the card table holds it
    // now, negated as a collection "旧卡充值" with remark "删除储值卡" by
    // handler, then deletes the card and all its journal rows. NoSuchCard
    // writes nothing.
    static Result<Outcome> remove(const QString &oldNumber, const QString &handler);
};
