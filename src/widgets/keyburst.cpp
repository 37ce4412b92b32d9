#include "widgets/keyburst.h"

namespace keyburst {

Verdict judge(const QList<quint64> &pressedAt)
{
    const qsizetype characters = pressedAt.size() - 1;
    if (characters < kMinCharacters)
        return Verdict::Typing;
    QList<qsizetype> late; // gap i lies between key i - 1 and key i
    for (qsizetype i = 1; i < pressedAt.size(); ++i) {
        if (pressedAt[i] < pressedAt[i - 1] || pressedAt[i] - pressedAt[i - 1] > kLateGapMs)
            return Verdict::Typing; // not one run (the caller breaks runs there)
        if (pressedAt[i] - pressedAt[i - 1] > kFastGapMs)
            late.append(i);
    }
    const qsizetype fast = characters - late.size();
    if (late.isEmpty())
        return Verdict::Swipe;
    if (late.size() == 1)
        return late.front() == 1 ? Verdict::Unclear : Verdict::Swipe;
    if (fast <= 1)
        return Verdict::Typing;
    return Verdict::Unclear;
}

bool continues(quint64 last, quint64 at)
{
    return at >= last && at - last <= kLateGapMs;
}

} // namespace keyburst
