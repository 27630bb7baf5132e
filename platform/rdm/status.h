#pragma once
// Status codes of the record-database runtime. Every dt_* call returns one; 0 is success.

namespace rdm {

enum Status : int {
    S_OKAY = 0,
    S_NOTFOUND = 1,    // no (further) key or record: the end of a key or of a record type
    S_NOCR = 2,        // no current record to read or to step from
    S_BADTASK = 3,     // the task record is not an open task
    S_BADDB = 4,       // no open database has this number
    S_UNAVAIL = 5,     // the database or a lock is held by another user: try again
    S_DBOPEN = 6,      // dt_open on a task that already has databases open
    S_BADTYPE = 7,     // record type, set type or key field not in the dictionary
    S_BADPARAM = 8,    // an argument is out of its range (null text, lock type, count, mode)
    S_NOTLOCKED = 9,   // shared open: the record type is not locked, or a free of an item not held
    S_NOFILE = 10,     // a file of the database is missing or cannot be opened
    S_BADFILE = 11,    // a file is damaged: header, size, checksum, slot or key address
    S_NOACCESS = 12,   // the lock needs write access to the dictionary, which the user lacks
    S_IOERROR = 13,    // the operating system refused a read, a write or a mapping
    S_DUPLICATE = 14,  // the writer: a value of a unique key stored twice
};

// A short English name of a status, for messages of tests and tools.
const char* StatusName(int status);

}  // namespace rdm
