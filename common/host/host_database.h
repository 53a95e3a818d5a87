// The host's file database: the file record and its keys, the engine table
// with lock retries and section chains (locked_database.h, lock_retry.h,
// var_record.h), the file database with its keyword index ALLFILES.QX, the
// walks over index 1, and the run lock. It includes nothing of the program
// frame: the console note, pause and stop ending of the lock retries and
// the default fatal report are hooks the start-up installs
// (retry_display.h, locked_database.h; common/frame/host_wiring.h).
#pragma once

// Records and keys.
#include "common/host/file_db_options.h"
#include "common/host/file_record.h"
#include "common/host/key_encoding.h"

// The table and its lock retries.
#include "common/host/lock_retry.h"
#include "common/host/locked_database.h"
#include "common/host/page_buffers.h"
#include "common/host/refused_open.h"
#include "common/host/retry_display.h"
#include "common/host/retry_jitter.h"
#include "common/host/retry_note.h"
#include "common/host/var_record.h"

// The file database, its walks and its run lock.
#include "common/host/file_database.h"
#include "common/host/file_database_walk.h"
#include "common/host/record_walk.h"
#include "common/host/run_lock.h"
#include "common/host/walk_step.h"

// The keyword index.
#include "common/host/keyword_index.h"
#include "common/host/keyword_index_check.h"
#include "common/host/keyword_index_fields.h"
#include "common/host/keyword_index_format.h"
#include "common/host/keyword_index_words.h"
