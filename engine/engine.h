// The ISAM engine: tables of fixed-length records with B-tree indexes, shared
// with other stations through the dialog file, with an optional save journal.
#pragma once
