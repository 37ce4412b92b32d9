#pragma once

// Inside the jet layer only: the open file as mdbtools' libmdb holds it.
// libmdb (and the glib it brings) are seen by src/jet/*.cpp alone.

#include <mdbtools.h>

// The libmdb handle of an open file, shared by the file and its tables: a
// table read after the file object is gone still has its handle.
struct MdbHandleOwner {
    MdbHandle *mdb = nullptr;
    ~MdbHandleOwner()
    {
        if (mdb)
            mdb_close(mdb);
    }
};
