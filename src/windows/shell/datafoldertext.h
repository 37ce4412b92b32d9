#pragma once

#include <QString>

// Which folder holds the program's data, as the operator is told it (the
// about box, the message of a new database).
namespace datafoldertext {

// "本系统的数据（…）在程序所在的文件夹：" or "…在您的用户数据文件夹：", a line
// break and the folder.
QString description();

} // namespace datafoldertext
