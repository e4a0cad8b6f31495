// SPDX-License-Identifier: BSD-2-Clause-Patent
// Memcheck client requests: where the simulated platform receives bytes from the module, it asks
// valgrind whether every one of them is defined. Without valgrind's header, and outside valgrind,
// the checks cost nothing and find nothing.
#pragma once

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
/// Reports every byte of [Address, Address + Length) that the program never wrote, when run under memcheck.
#define PTP_CHECK_DEFINED(Address, Length) ((void) VALGRIND_CHECK_MEM_IS_DEFINED ((Address), (Length)))
#else
#define PTP_CHECK_DEFINED(Address, Length) ((void) (Address), (void) (Length))
#endif
