#pragma once

#include "base/permissions.h"

#include <QList>

#include <array>

class QCheckBox;
class QWidget;

// The thirteen permission check boxes CheckBox1 .. CheckBox13 of the operator
// windows: box N shows and sets flag N, with the same caption everywhere.
namespace flagboxes {

using Flags = std::array<bool, permissions::kFlagCount>;

// The boxes, box N at index N - 1, parented to parent; not yet laid out.
QList<QCheckBox *> create(QWidget *parent);

// On-screen orders, top to bottom, by box number: the list window's one
// column, and the two columns of the add window and the modify dialog.
inline const QList<int> kListColumn{1, 2, 3, 4, 6, 12, 7, 13, 5, 8, 9, 10, 11};
inline const QList<int> kLeftColumn{1, 2, 3, 4, 6, 12, 7};
inline const QList<int> kRightColumn{13, 5, 8, 9, 10, 11};

void show(const QList<QCheckBox *> &boxes, const Flags &flags);
Flags read(const QList<QCheckBox *> &boxes);

} // namespace flagboxes
