// What the three programs share: start-up and host discovery, the console
// frame, text and number formatting, key encodings and host database access.
#pragma once

// Start-up, host discovery, the file and path helpers with the fatal
// report, the console frame and the screen it draws on.
#include "common/dos_path_helpers.h"
#include "common/fatal_error.h"
#include "common/file_database_walk.h"
#include "common/file_db_options.h"
#include "common/frame.h"
#include "common/host_config.h"
#include "common/host_file.h"
#include "common/host_wiring.h"
#include "common/parse_integer.h"
#include "common/program_start.h"
#include "common/startup.h"
#include "common/text_screen.h"

// Text helpers, key encodings, host records and the keyword index.
#include "common/area_record.h"
#include "common/char_set.h"
#include "common/file_record.h"
#include "common/file_size.h"
#include "common/key_encoding.h"
#include "common/keyword_index.h"
#include "common/keyword_index_check.h"
#include "common/keyword_index_fields.h"
#include "common/keyword_index_format.h"
#include "common/keyword_index_words.h"
#include "common/text_format.h"
#include "common/upcase.h"
#include "common/words.h"

// Pieces of the programs' reports: byte and file totals, field-by-field report lines
// and the walk over the file database.
#include "common/byte_total.h"
#include "common/file_totals.h"
#include "common/record_walk.h"
#include "common/report_line.h"

// Host database access: section chains, the table object with lock retries
// and the file database.
#include "common/file_database.h"
#include "common/lock_retry.h"
#include "common/locked_database.h"
#include "common/retry_display.h"
#include "common/var_record.h"
