// The ISAM engine: tables of fixed-length records with B-tree indexes, shared
// with other stations through the dialog file, with an optional save journal.
//
// What it offers its callers: starting and stopping (engine_start.h); the
// status of every operation, its error numbers and classes, the check that
// found a file damaged and the settings (status.h, error_meaning.h,
// damage_site.h); creating, opening and closing tables and the
// names of their files (table_open.h, table_names.h); records (records.h),
// index searches and changes (key_search.h, key_maintenance.h, key_text.h);
// table and region locks (table_locks.h) and change units kept whole
// (change_unit.h); read-only figures of a table (table_figures.h), of the
// page cache (cache_figures.h) and the table checker (table_check.h); and, for tools that read or
// mend the files outside the engine, their layout (disk_format.h), the engine's own file calls
// (file_services.h) and the engine numbers of failed file calls (file_errors.h). Everything under
// engine/internal/ is the engine's own.
#pragma once

#include "engine/cache_figures.h"
#include "engine/change_unit.h"
#include "engine/damage_site.h"
#include "engine/disk_format.h"
#include "engine/engine_start.h"
#include "engine/error_meaning.h"
#include "engine/file_errors.h"
#include "engine/file_services.h"
#include "engine/key_maintenance.h"
#include "engine/key_search.h"
#include "engine/key_text.h"
#include "engine/records.h"
#include "engine/status.h"
#include "engine/table_check.h"
#include "engine/table_figures.h"
#include "engine/table_locks.h"
#include "engine/table_names.h"
#include "engine/table_open.h"
