// The ISAM engine: tables of fixed-length records with B-tree indexes, shared
// with other stations through the dialog file, with an optional save journal.
#pragma once

#include "engine/buffer_pool_hooks.h"
#include "engine/data_alloc.h"
#include "engine/engine_start.h"
#include "engine/file_services.h"
#include "engine/index_page.h"
#include "engine/journal_hooks.h"
#include "engine/key_maintenance.h"
#include "engine/key_search.h"
#include "engine/net_state.h"
#include "engine/network_hooks.h"
#include "engine/operation_guard.h"
#include "engine/page_cache.h"
#include "engine/records.h"
#include "engine/status.h"
#include "engine/table.h"
#include "engine/table_check.h"
#include "engine/table_files.h"
#include "engine/table_names.h"
#include "engine/table_open.h"
