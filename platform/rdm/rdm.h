#pragma once
// The record-database runtime: the call interface the database access layer uses. Every call takes
// the caller's task record; per-database calls also take the database's number, its place among the
// task's open databases in opening order (after dt_iclose the later ones move down by one).
// Every call returns a status of platform/rdm/status.h, 0 for success.
#include "platform/rdm/status.h"

#include <cstdint>

// 12 bytes that dt_opentask fills and dt_closetask clears; the caller keeps it while the task lives.
struct DB_TASK {
    unsigned char bytes[12];
};
static_assert(sizeof(DB_TASK) == 12);

// One item of a dt_lock call, in the form the runtime takes: no padding.
struct __attribute__((packed)) lock_request {
    std::int32_t item;  // record type 10000-19999, or set type from 20000
    char type;          // 'r' read, 'w' write
};
static_assert(sizeof(lock_request) == 5);

// Told of every failure (a status other than end of key and "try again") with a short text.
using RdmErrorCallback = void (*)(long status, const char* text);

int dt_opentask(DB_TASK* task);
int RdmSetErrorCallback(RdmErrorCallback callback, DB_TASK* task);
int dt_ctbpath(const char* path, DB_TASK* task);
int dt_dbtaf(const char* path, DB_TASK* task);
int dt_dbuserid(const char* userId, DB_TASK* task);
int dt_lockcomm(int kind, DB_TASK* task);  // kinds below
int dt_lockmgr(const char* name, DB_TASK* task);
int dt_closetask(DB_TASK* task);
int dt_close(DB_TASK* task);

// name: the database's folder and file stem; its dictionary is name + ".dbd". mode: "s" shared,
// "x" exclusive, "o" one user. Only on a task without open databases; it becomes number 0.
int dt_open(const char* name, const char* mode, DB_TASK* task);
// A further database, opened in the mode of the task's dt_open ("s" before any).
int dt_iopen(const char* name, DB_TASK* task);
int dt_iclose(DB_TASK* task, int dbn);

// All requests are granted at once or none is. A write request upgrades a held read lock.
int dt_lock(int count, lock_request* requests, DB_TASK* task, int dbn);
int dt_recfree(int recordType, DB_TASK* task, int dbn);
int dt_setfree(int setType, DB_TASK* task, int dbn);

// Key fields are numbered record number * 1000 + the field's place in its record (record type
// 10005, field 8 is 5008). Entries come in key order; equal keys in the order of their records.
int dt_keyfrst(long field, DB_TASK* task, int dbn);
int dt_keynext(long field, DB_TASK* task, int dbn);
int dt_recfrst(int recordType, DB_TASK* task, int dbn);
int dt_recnext(DB_TASK* task, int dbn);
// Copies the current record (its whole size as the dictionary gives it) into the buffer.
int dt_recread(void* buffer, DB_TASK* task, int dbn);

namespace rdm {
constexpr int kLockCommInternal = 3;
constexpr int kLockCommTcp = 6;
}  // namespace rdm
