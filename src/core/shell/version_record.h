/* The product's name and version as plain macros, read by both the C++ sources (version.h) and
   the Windows resource compiler (the executable's version record), so the two never drift. */
#ifndef PELLUCOR_CORE_VERSION_RECORD_H
#define PELLUCOR_CORE_VERSION_RECORD_H

#define PELLUCOR_APP_NAME "Pellucor"
#define PELLUCOR_VERSION_MAJOR 3
#define PELLUCOR_VERSION_MINOR 0
#define PELLUCOR_VERSION_PATCH 2
#define PELLUCOR_VERSION_BUILD 0
#define PELLUCOR_APP_VERSION "3.0.2"
#define PELLUCOR_APP_VERSION_DOTTED "3.0.2.0"
#define PELLUCOR_PUBLISHER "VARNO × TARSK超频工作室"
#define PELLUCOR_FILE_DESCRIPTION "Pellucor 系统优化与清理工具"
#define PELLUCOR_INTERNAL_NAME "VARNO_OC"
#define PELLUCOR_ORIGINAL_FILENAME "Pellucor.exe"
#define PELLUCOR_LEGAL_COPYRIGHT "版权所有 © VARNO × TARSK超频工作室"

#endif
