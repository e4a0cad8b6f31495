// SPDX-License-Identifier: BSD-2-Clause-Patent
// The records of a boot's log, one after the other in the boot record's Log: each a header, then its
// own fields.
#pragma once

#include "pi/base.h"
#include "tuning_service/model.h"

namespace realcore {

enum EVENT_KIND : UINT16 {
  EVENT_SERVICE     = 1,
  EVENT_PCD         = 2,
  EVENT_RESET       = 3,
  EVENT_PMC_COMMAND = 4,
  EVENT_MODULE_PPI  = 5,
  EVENT_STEP        = 6,
  EVENT_MESSAGE     = 7,
};

struct EVENT_HEADER {
  UINT16 Kind;
  UINT16 Size;  // the whole record, header included, a multiple of 4
};
static_assert (sizeof (EVENT_HEADER) == 0x4);
static_assert (__builtin_offsetof (EVENT_HEADER, Kind) == 0x0);
static_assert (__builtin_offsetof (EVENT_HEADER, Size) == 0x2);

using enum tuning_service::BUFFER_KIND;  // what a data request's Buffer pointed at
inline constexpr UINT32 MAX_REQUEST_FIELDS = 6;

/// A call into the tuning service: the request as it was at the call, then the status; SetBlock
/// appends ChangedCount (offset, word) pairs.
struct SERVICE_EVENT {
  EVENT_HEADER Header;
  UINT8        Op;
  UINT8        FieldCount;   // 0 for GetInterface and for a NULL request
  UINT8        Buffer;       // data requests: what Buffer pointed at
  UINT8        Undelivered;  // SetBlock of a block GetBlock did not deliver this boot
  UINT32       Index;        // GetInterface
  UINT32       Status;
  UINT32       Fields[MAX_REQUEST_FIELDS];
  UINT32       ChangedCount;
};
static_assert (sizeof (SERVICE_EVENT) == 0x2C);
static_assert (__builtin_offsetof (SERVICE_EVENT, Header) == 0x00);
static_assert (__builtin_offsetof (SERVICE_EVENT, Op) == 0x04);
static_assert (__builtin_offsetof (SERVICE_EVENT, FieldCount) == 0x05);
static_assert (__builtin_offsetof (SERVICE_EVENT, Buffer) == 0x06);
static_assert (__builtin_offsetof (SERVICE_EVENT, Undelivered) == 0x07);
static_assert (__builtin_offsetof (SERVICE_EVENT, Index) == 0x08);
static_assert (__builtin_offsetof (SERVICE_EVENT, Status) == 0x0C);
static_assert (__builtin_offsetof (SERVICE_EVENT, Fields) == 0x10);
static_assert (__builtin_offsetof (SERVICE_EVENT, ChangedCount) == 0x28);

inline constexpr UINT8 PCD_GET_BOOL = 1, PCD_SET_BOOL = 2, PCD_UNSUPPORTED = 3;

struct PCD_EVENT {
  EVENT_HEADER Header;
  UINT8        Call;
  UINT8        Value;
  UINT16       Reserved;
  UINT32       Token;
  UINT32       Status;
};
static_assert (sizeof (PCD_EVENT) == 0x10);
static_assert (__builtin_offsetof (PCD_EVENT, Header) == 0x00);
static_assert (__builtin_offsetof (PCD_EVENT, Call) == 0x04);
static_assert (__builtin_offsetof (PCD_EVENT, Value) == 0x05);
static_assert (__builtin_offsetof (PCD_EVENT, Reserved) == 0x06);
static_assert (__builtin_offsetof (PCD_EVENT, Token) == 0x08);
static_assert (__builtin_offsetof (PCD_EVENT, Status) == 0x0C);

inline constexpr UINT32 VIA_RESET_SERVICE = 1, VIA_RESET_PPI = 2;

inline constexpr UINT32 RESET_DATA_KEPT = 64;

struct RESET_EVENT {
  EVENT_HEADER Header;
  UINT32       Type;
  UINT32       Status;
  UINT32       Via;
  UINT32       Caller;   // return address of the call into the reset PPI
  UINT32       Service;  // the PEI core's ResetSystem2
  UINT32       DataSize;
  UINT32       HasData;                // ResetData was not NULL
  UINT8        Data[RESET_DATA_KEPT];  // its first bytes
};
static_assert (sizeof (RESET_EVENT) == 0x60);
static_assert (__builtin_offsetof (RESET_EVENT, Header) == 0x00);
static_assert (__builtin_offsetof (RESET_EVENT, Type) == 0x04);
static_assert (__builtin_offsetof (RESET_EVENT, Status) == 0x08);
static_assert (__builtin_offsetof (RESET_EVENT, Via) == 0x0C);
static_assert (__builtin_offsetof (RESET_EVENT, Caller) == 0x10);
static_assert (__builtin_offsetof (RESET_EVENT, Service) == 0x14);
static_assert (__builtin_offsetof (RESET_EVENT, DataSize) == 0x18);
static_assert (__builtin_offsetof (RESET_EVENT, HasData) == 0x1C);
static_assert (__builtin_offsetof (RESET_EVENT, Data) == 0x20);

struct PMC_COMMAND_EVENT {
  EVENT_HEADER Header;
  UINT32       Word;
  UINT32       Data[4];
};
static_assert (sizeof (PMC_COMMAND_EVENT) == 0x18);
static_assert (__builtin_offsetof (PMC_COMMAND_EVENT, Header) == 0x00);
static_assert (__builtin_offsetof (PMC_COMMAND_EVENT, Word) == 0x04);
static_assert (__builtin_offsetof (PMC_COMMAND_EVENT, Data) == 0x08);

/// A PPI the module installed: its vocabulary::PPI_ID, and the interface it was installed with.
struct MODULE_PPI_EVENT {
  EVENT_HEADER Header;
  UINT32       Ppi;
  UINT32       Interface;
};
static_assert (sizeof (MODULE_PPI_EVENT) == 0xC);
static_assert (__builtin_offsetof (MODULE_PPI_EVENT, Header) == 0x0);
static_assert (__builtin_offsetof (MODULE_PPI_EVENT, Ppi) == 0x4);
static_assert (__builtin_offsetof (MODULE_PPI_EVENT, Interface) == 0x8);

/// A step of the dispatch list as the harness ran it; Status is that of its install, or
/// STEP_NOT_INSTALLED / STEP_NO_CONTROL_PPI when there was nothing to do.
struct STEP_EVENT {
  EVENT_HEADER Header;
  UINT32       Step;
  UINT32       Status;
};
static_assert (sizeof (STEP_EVENT) == 0xC);
static_assert (__builtin_offsetof (STEP_EVENT, Header) == 0x0);
static_assert (__builtin_offsetof (STEP_EVENT, Step) == 0x4);
static_assert (__builtin_offsetof (STEP_EVENT, Status) == 0x8);
inline constexpr UINT32 STEP_NOT_INSTALLED = 0xFFFFFFF0u, STEP_NO_CONTROL_PPI = 0xFFFFFFF1u;

/// A debug code the module reported, as the status-code router handed it to the harness's handler:
/// its parameters and the first DataSize bytes of its data, header included, for the host to decode
/// as the platform's handlers do.
inline constexpr UINT32 MESSAGE_DATA_KEPT = 256;
struct MESSAGE_EVENT {
  EVENT_HEADER Header;
  UINT32       Type;
  UINT32       Value;
  UINT32       Instance;
  UINT8        Caller[16];
  UINT32       DataSize;
  UINT8        Data[MESSAGE_DATA_KEPT];
};
static_assert (sizeof (MESSAGE_EVENT) == 0x124);
static_assert (__builtin_offsetof (MESSAGE_EVENT, Header) == 0x000);
static_assert (__builtin_offsetof (MESSAGE_EVENT, Type) == 0x004);
static_assert (__builtin_offsetof (MESSAGE_EVENT, Value) == 0x008);
static_assert (__builtin_offsetof (MESSAGE_EVENT, Instance) == 0x00C);
static_assert (__builtin_offsetof (MESSAGE_EVENT, Caller) == 0x010);
static_assert (__builtin_offsetof (MESSAGE_EVENT, DataSize) == 0x020);
static_assert (__builtin_offsetof (MESSAGE_EVENT, Data) == 0x024);

}  // namespace realcore
