#pragma once

#include "domain/oldimport/importreport.h"

#include <QString>

#include <functional>

// Brings the old program's database, the Access file database\database.mdb
// of its folder, into the program's database: every card, journal row,
// collection and operator with every cell, in one transaction.
//
// The file is read twice. The first reading checks every row and takes the
// old books' figures; nothing is written when a row cannot be stored as it
// stands or card numbers repeat (letter case aside), and the report names
// them. The second reading writes the rows. Before the commit the counts and
// sums of the database are compared with the old file's; afterwards the
// ledger check runs on the imported data and the report sets both sides
// beside each other. A card whose journal does not add up is imported as it
// is and reported: the import changes no figure.
class OldDataImport {
public:
    enum class Stage { Reading, Writing };
    struct Request {
        QString path;
        // The rows of the stage done, of all its rows (every row is read,
        // then written); false stops the import, nothing written.
        std::function<bool(Stage stage, qint64 done, qint64 total)> progress;
        // Asked only when the database already holds cards, journal rows or
        // collections: true replaces everything in it with the old data
        // (saved first into the backup folder, on a server by the server's
        // backups). Without it, or false, the import refuses.
        std::function<bool()> confirmReplacement;
    };

    static const QString kSafetyCopyLabel;        // "导入前": the backup file's label
    static const QString kReplaceQuestion;        // asked before a replacement
    static const QString kReplaceQuestionOnServer; // the same for a database on a server
    static const QString kHoldsBookings;          // the refusal when the replacement is not confirmed

    static ImportReport run(const Request &request);
};
