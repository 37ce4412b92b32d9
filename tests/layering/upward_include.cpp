// Compiled against one of the lower layers only: the build must not find a
// window's or a widget's header there (see tests/CMakeLists.txt).
#include "widgets/dialogs.h"
#include "windows/transactions/xiaofeifrm.h"
