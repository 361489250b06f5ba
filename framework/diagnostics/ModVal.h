// Live constants in source code: M(5), M(2.5f) or M("text") reads as its argument
// until the developer edits the source file and asks for a reparse (Alt+R while a
// demo plays back); from then on it reads the value now written in the file. M1 to
// M9 are the same call under other names. Each call places a marker literal in the
// program's image: a binding byte, four bytes for its record, "DEROREZIZA", then
// the source file's name, an ordinal and the line. Include this header only where
// live constants are wanted: it defines the short macro names.
#pragma once

#include "framework/diagnostics/ModValRegistry.h"

#define REEFCAST_MODVAL_TEXT2(x) #x
#define REEFCAST_MODVAL_TEXT(x) REEFCAST_MODVAL_TEXT2(x)
#define REEFCAST_MODVAL_MARKER(ordinal)                                                                                \
    ("\x01\x01\x01\x01\x01"                                                                                            \
     "DEROREZIZA" __FILE__ "," REEFCAST_MODVAL_TEXT(ordinal) "," REEFCAST_MODVAL_TEXT(__LINE__))

#define M(value) ModValRead(REEFCAST_MODVAL_MARKER(__COUNTER__), value)
#define M1(value) M(value)
#define M2(value) M(value)
#define M3(value) M(value)
#define M4(value) M(value)
#define M5(value) M(value)
#define M6(value) M(value)
#define M7(value) M(value)
#define M8(value) M(value)
#define M9(value) M(value)
