// The program frame the three programs share: start-up and finding the host
// installation (startup.h, program_start.h, host_config.h, host_file.h), the
// console frame with its keys, pauses and status place (frame.h,
// text_screen.h), the fatal report, DOS path and file-size helpers, the
// pieces of the reports (report_line.h, file_totals.h, area_record.h,
// staged_file.h), the start of a tool without a frame (tool_session.h),
// what joins the host database to the frame (host_wiring.h), and the one
// seam of the programs' runs (program_services.h, program_context.h,
// console_services.h).
#pragma once

// Start-up and the host installation.
#include "common/frame/host_config.h"
#include "common/frame/host_file.h"
#include "common/frame/host_wiring.h"
#include "common/frame/program_start.h"
#include "common/frame/startup.h"
#include "common/frame/tool_session.h"

// The seam of a program's run.
#include "common/frame/console_services.h"
#include "common/frame/program_context.h"
#include "common/frame/program_services.h"

// The console frame and the fatal report.
#include "common/frame/fatal_error.h"
#include "common/frame/frame.h"
#include "common/frame/text_screen.h"

// Paths, sizes and the pieces of the reports.
#include "common/frame/area_record.h"
#include "common/frame/dos_path_helpers.h"
#include "common/frame/file_size.h"
#include "common/frame/file_totals.h"
#include "common/frame/report_line.h"
#include "common/frame/staged_file.h"
