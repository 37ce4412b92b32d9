#pragma once

#include "lists/listmodel.h"
#include "widgets/dialogs.h"

#include <memory>

class QWidget;

// The progress display of a long read of a list (a sort, a find, an export):
// shown, with its cancel button, when the list holds more than kShownAbove
// rows; a shorter list is read without one.
class ReadProgress {
public:
    static constexpr qint64 kShownAbove = 10000;

    ReadProgress(QWidget *parent, const QString &caption, const QString &text, qint64 rows);

    // What the read tells how far it has come; empty when nothing is shown.
    ListModel::Feedback feedback();
    bool cancelled() const { return m_cancelled; }

private:
    std::unique_ptr<ui::Progress> m_progress;
    bool m_cancelled = false;
};
