/* faulty_extra.c: a second export that imports from a DLL other than the system's. */
#include "mvlib/mvlib.h"

uint32_t extra(const char *name) { return mv_gethash(6, name); }
