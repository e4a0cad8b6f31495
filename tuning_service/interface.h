// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning service's interface as the service implements it: request records, sub-interface slots and
// the values each operation takes, written from the interface's description and not from the module.
// Freestanding: the simulated platform and the real-core harness both build their service from it.
#pragma once

#include "pi/base.h"

namespace tuning_service {

/// One 32-bit field of a request record.
struct FIELD {
  const char *Name;
  UINT32      Offset;
  UINT32      Size;
};

/// A request record: its fields in order, and its size.
struct RECORD {
  const char  *Name;
  const FIELD *Fields;
  UINT32       Count;
  UINT32       Size;
};

inline constexpr FIELD DATA_FIELDS[] = {
  { "Selector", 0, 4 }, { "Value", 4, 4 }, { "Result", 8, 4 }, { "Buffer", 12, 4 }
};
inline constexpr FIELD DOMAIN_FIELDS[]  = { { "Domain", 0, 4 }, { "Value", 4, 4 } };
inline constexpr FIELD CLOCK_FIELDS[]   = { { "Selector", 0, 4 },      { "Value", 4, 4 },      { "Divisor", 8, 4 },
                                            { "DefaultValue", 12, 4 }, { "Reserved4", 16, 4 }, { "Reserved5", 20, 4 } };
inline constexpr FIELD COMMAND_FIELDS[] = { { "Reserved", 0, 4 }, { "Command", 4, 4 } };

inline constexpr RECORD DATA_RECORD    = { "TUNING_DATA_REQUEST", DATA_FIELDS, 4, 16 };
inline constexpr RECORD DOMAIN_RECORD  = { "TUNING_DOMAIN_REQUEST", DOMAIN_FIELDS, 2, 8 };
inline constexpr RECORD CLOCK_RECORD   = { "TUNING_CLOCK_REQUEST", CLOCK_FIELDS, 6, 24 };
inline constexpr RECORD COMMAND_RECORD = { "TUNING_COMMAND_REQUEST", COMMAND_FIELDS, 2, 8 };

// The service's own views of the records, laid out as the fields above say.
struct DataRequest {
  UINT32 Selector, Value, Result;
  VOID  *Buffer;
};
struct DomainRequest {
  UINT32 Domain, Value;
};
struct ClockRequest {
  UINT32 Selector, Value, Divisor, DefaultValue, Reserved4, Reserved5;
};
struct CommandRequest {
  UINT32 Reserved, Command;
};

/// True when a record's fields are 32-bit words one behind the other that fill it.
constexpr bool FieldsTile (const RECORD &R) {
  UINT32 Next = 0;
  for (UINT32 I = 0; I < R.Count; ++I) {
    if (R.Fields[I].Offset != Next || R.Fields[I].Size != 4) return false;
    Next += 4;
  }
  return Next == R.Size;
}
static_assert (FieldsTile (DATA_RECORD) && FieldsTile (DOMAIN_RECORD) && FieldsTile (CLOCK_RECORD) &&
               FieldsTile (COMMAND_RECORD));
static_assert (sizeof (DataRequest) == 16 && sizeof (DomainRequest) == 8 && sizeof (ClockRequest) == 24 &&
               sizeof (CommandRequest) == 8 && __builtin_offsetof (DataRequest, Buffer) == 12 &&
               __builtin_offsetof (ClockRequest, Divisor) == 8 && __builtin_offsetof (CommandRequest, Command) == 4);

// GetInterface indices and the byte offset of each operation in its sub-interface; the first word of
// every sub-interface is its Context.
inline constexpr UINT32 COMMAND_INTERFACE = 0, CLOCK_INTERFACE = 2, DOMAIN_INTERFACE = 3, DATA_INTERFACE = 6;

/// GetInterface's row in OPERATIONS: it belongs to the PPI, not to a sub-interface.
inline constexpr UINT32 NO_INTERFACE = 0xFFFFFFFFu;

/// The service's operations: the PPI's own GetInterface, which hands out the sub-interfaces, then the
/// sub-interfaces' operations. The scenario file names them in this order, and the real-core harness's
/// records carry these numbers.
enum OPERATION_ID : UINT8 {
  OP_GET_INTERFACE = 0,
  OP_SEND_COMMAND,
  OP_GET_CLOCK,
  OP_SET_CLOCK,
  OP_SET_DOMAIN_VALUE,
  OP_GET_DOMAIN_VALUE,
  OP_REFRESH_DOMAINS,
  OP_PROBE_DOMAINS,
  OP_SET_BLOCK,
  OP_GET_BLOCK,
  OP_RUN_COMMAND,
  OP_TRIGGER,
  OP_PREPARE,
  OP_PROCESS_ITEM,
  OP_HANDLE_STATUS,
  OP_GET_STATUS,
  OP_COUNT
};

struct OPERATION {
  OPERATION_ID  Op;
  const char   *Name;
  UINT32        Interface;  // GetInterface index of its sub-interface
  UINT32        Offset;     // byte offset of its slot in that sub-interface
  const RECORD *Record;
};
inline constexpr OPERATION OPERATIONS[] = {
  { OP_GET_INTERFACE, "GetInterface", NO_INTERFACE, 0, nullptr },
  { OP_SEND_COMMAND, "SendCommand", COMMAND_INTERFACE, 0x1C, &COMMAND_RECORD },
  { OP_GET_CLOCK, "GetClock", CLOCK_INTERFACE, 0x10, &CLOCK_RECORD },
  { OP_SET_CLOCK, "SetClock", CLOCK_INTERFACE, 0x14, &CLOCK_RECORD },
  { OP_SET_DOMAIN_VALUE, "SetDomainValue", DOMAIN_INTERFACE, 0x0C, &DOMAIN_RECORD },
  { OP_GET_DOMAIN_VALUE, "GetDomainValue", DOMAIN_INTERFACE, 0x10, &DOMAIN_RECORD },
  { OP_REFRESH_DOMAINS, "RefreshDomains", DOMAIN_INTERFACE, 0x20, &DOMAIN_RECORD },
  { OP_PROBE_DOMAINS, "ProbeDomains", DOMAIN_INTERFACE, 0x24, &DOMAIN_RECORD },
  { OP_SET_BLOCK, "SetBlock", DATA_INTERFACE, 0x0C, &DATA_RECORD },
  { OP_GET_BLOCK, "GetBlock", DATA_INTERFACE, 0x10, &DATA_RECORD },
  { OP_RUN_COMMAND, "RunCommand", DATA_INTERFACE, 0x20, &DATA_RECORD },
  { OP_TRIGGER, "Trigger", DATA_INTERFACE, 0x24, &DATA_RECORD },
  { OP_PREPARE, "Prepare", DATA_INTERFACE, 0x28, &DATA_RECORD },
  { OP_PROCESS_ITEM, "ProcessItem", DATA_INTERFACE, 0x30, &DATA_RECORD },
  { OP_HANDLE_STATUS, "HandleStatus", DATA_INTERFACE, 0x44, &DATA_RECORD },
  { OP_GET_STATUS, "GetStatus", DATA_INTERFACE, 0x50, &DATA_RECORD },
};
/// The sub-interfaces' operations are OPERATIONS[FIRST_SUB_OPERATION] onwards.
inline constexpr UINT32 FIRST_SUB_OPERATION = OP_SEND_COMMAND;

constexpr bool InPlace () {
  for (UINT32 I = 0; I < sizeof (OPERATIONS) / sizeof (OPERATIONS[0]); ++I)
    if (OPERATIONS[I].Op != I || (OPERATIONS[I].Interface == NO_INTERFACE) != (I < FIRST_SUB_OPERATION)) return false;
  return sizeof (OPERATIONS) / sizeof (OPERATIONS[0]) == OP_COUNT;
}
static_assert (InPlace (),
               "each operation at the place its OPERATION_ID names, GetInterface alone on no sub-interface");

/// An operation's name, as the trace and the scenario file name it; NULL for a number that is none.
constexpr const char *Named (UINT32 Op) { return Op < OP_COUNT ? OPERATIONS[Op].Name : nullptr; }

/// The size of a sub-interface's table: up to and including its last operation.
constexpr UINT32 InterfaceSize (UINT32 Interface) {
  UINT32 Size = 0;
  for (const OPERATION &O : OPERATIONS)
    if (O.Interface == Interface && O.Offset + 4 > Size) Size = O.Offset + 4;
  return Size;
}
static_assert (InterfaceSize (COMMAND_INTERFACE) == 0x20 && InterfaceSize (CLOCK_INTERFACE) == 0x18 &&
               InterfaceSize (DOMAIN_INTERFACE) == 0x28 && InterfaceSize (DATA_INTERFACE) == 0x54);

/// The sub-interfaces the service offers, by GetInterface index, and the words of the largest table.
inline constexpr UINT32 INTERFACES[]    = { COMMAND_INTERFACE, CLOCK_INTERFACE, DOMAIN_INTERFACE, DATA_INTERFACE };
inline constexpr UINT32 INTERFACE_SLOTS = DATA_INTERFACE + 1;  // indices 0 to 6, of which INTERFACES are offered
inline constexpr UINT32 TABLE_WORDS     = InterfaceSize (DATA_INTERFACE) / 4;

// What the operations take.
inline constexpr UINT16 COMMAND_SIGNATURE = 0x5054;  // the high half of every command word
inline constexpr UINT32 COMMANDS[]        = { 1, 5 };
inline constexpr UINT32 CLOCKS_READ[]     = { 0, 3, 11 };
inline constexpr UINT32 CLOCKS_WRITTEN[]  = { 0, 11 };
inline constexpr UINT32 DOMAINS[]         = { 0, 2, 3, 4 };
inline constexpr UINT32 BLOCKS[]          = { 0, 1, 4, 5 };
inline constexpr UINT32 BLOCK_SIZES[]     = { 2784, 2204, 2784, 2204 };  // of each of BLOCKS
static_assert (sizeof BLOCK_SIZES == sizeof BLOCKS);
inline constexpr UINT32 RUN_COMMAND      = 8;
inline constexpr UINT32 TRIGGERS[]       = { 0, 1 };
inline constexpr UINT32 ITEM_SELECTORS[] = { 0, 13 };
inline constexpr UINT32 HAND_BACK        = 13;  // HandleStatus's selector
inline constexpr UINT32 HAND_BACK_BUFFER = 32;  // bytes of HandleStatus's buffer the service may use
inline constexpr UINT32 BLOCK_COUNT      = sizeof BLOCKS / sizeof BLOCKS[0];
inline constexpr UINT32 MAX_BLOCK_SIZE   = [] {
  UINT32 Max = 0;
  for (UINT32 Size : BLOCK_SIZES) Max = Size > Max ? Size : Max;
  return Max;
}();

template <UINT32 N> constexpr bool OneOf (const UINT32 (&Values)[N], UINT32 V) {
  for (UINT32 X : Values)
    if (X == V) return true;
  return false;
}

}  // namespace tuning_service
