// The text helpers of the suite, used by the program frame and the host
// database alike: the DOS upper-case table, character sets and words,
// fixed-width number formatting, integer parsing, and byte totals kept as
// billions plus a remainder. They include nothing else of common/.
#pragma once

#include "common/text/byte_total.h"
#include "common/text/char_set.h"
#include "common/text/parse_integer.h"
#include "common/text/text_format.h"
#include "common/text/upcase.h"
#include "common/text/words.h"
