#pragma once

#include "widgets/dialogs.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QWidget;

// The progress display of a piece of work whose length shows only as it
// goes (a restore): shown, with its cancel button, once the work has taken
// longer than kShownAfterMs; shorter work ends without one.
class DelayedProgress {
public:
    static constexpr int kShownAfterMs = 1000;

    DelayedProgress(QWidget *parent, const QString &caption, const QString &text);

    // How far the work has come (done of total); false once the operator
    // pressed cancel.
    bool report(qint64 done, qint64 total);
    bool cancelled() const { return m_cancelled; }

    // Tests: the display is shown at the first report. Restored by false.
    static void showAtOnceForTesting(bool atOnce);

private:
    QWidget *m_parent;
    QString m_caption;
    QString m_text;
    QElapsedTimer m_started;
    std::unique_ptr<ui::Progress> m_progress;
    bool m_cancelled = false;
};
