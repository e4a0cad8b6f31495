// SPDX-License-Identifier: BSD-2-Clause-Patent
// The tuning service's interface as the service implements it: request records, sub-interface slots and
// the values each operation takes, written from the interface's description and not from the module.
#pragma once

#include "pi/base.h"

namespace sim::service_abi {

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

inline constexpr FIELD DATA_FIELDS[]    = { { "Selector", 0, 4 }, { "Value", 4, 4 }, { "Result", 8, 4 }, { "Buffer", 12, 4 } };
inline constexpr FIELD DOMAIN_FIELDS[]  = { { "Domain", 0, 4 }, { "Value", 4, 4 } };
inline constexpr FIELD CLOCK_FIELDS[]   = { { "Selector", 0, 4 }, { "Value", 4, 4 }, { "Divisor", 8, 4 },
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
static_assert (FieldsTile (DATA_RECORD) && FieldsTile (DOMAIN_RECORD) && FieldsTile (CLOCK_RECORD) && FieldsTile (COMMAND_RECORD));
static_assert (sizeof (DataRequest) == 16 && sizeof (DomainRequest) == 8 && sizeof (ClockRequest) == 24 &&
               sizeof (CommandRequest) == 8 && __builtin_offsetof (DataRequest, Buffer) == 12 &&
               __builtin_offsetof (ClockRequest, Divisor) == 8 && __builtin_offsetof (CommandRequest, Command) == 4);

// GetInterface indices and the byte offset of each operation in its sub-interface; the first word of
// every sub-interface is its Context.
inline constexpr UINT32 COMMAND_INTERFACE = 0, CLOCK_INTERFACE = 2, DOMAIN_INTERFACE = 3, DATA_INTERFACE = 6;

/// The PPI's own member, which hands out the sub-interfaces.
inline constexpr char GET_INTERFACE[] = "GetInterface";

/// The sub-interfaces' operations, by their place in OPERATIONS.
enum OP : UINT32 {
  SEND_COMMAND, GET_CLOCK, SET_CLOCK, SET_DOMAIN_VALUE, GET_DOMAIN_VALUE, REFRESH_DOMAINS, PROBE_DOMAINS,
  SET_BLOCK, GET_BLOCK, RUN_COMMAND_OP, TRIGGER, PREPARE, PROCESS_ITEM, HANDLE_STATUS, GET_STATUS,
};

struct OPERATION {
  OP            Op;
  const char   *Name;
  UINT32        Interface;
  UINT32        Offset;
  const RECORD *Record;
};
inline constexpr OPERATION OPERATIONS[] = {
  { SEND_COMMAND, "SendCommand", COMMAND_INTERFACE, 0x1C, &COMMAND_RECORD },
  { GET_CLOCK, "GetClock", CLOCK_INTERFACE, 0x10, &CLOCK_RECORD },
  { SET_CLOCK, "SetClock", CLOCK_INTERFACE, 0x14, &CLOCK_RECORD },
  { SET_DOMAIN_VALUE, "SetDomainValue", DOMAIN_INTERFACE, 0x0C, &DOMAIN_RECORD },
  { GET_DOMAIN_VALUE, "GetDomainValue", DOMAIN_INTERFACE, 0x10, &DOMAIN_RECORD },
  { REFRESH_DOMAINS, "RefreshDomains", DOMAIN_INTERFACE, 0x20, &DOMAIN_RECORD },
  { PROBE_DOMAINS, "ProbeDomains", DOMAIN_INTERFACE, 0x24, &DOMAIN_RECORD },
  { SET_BLOCK, "SetBlock", DATA_INTERFACE, 0x0C, &DATA_RECORD },
  { GET_BLOCK, "GetBlock", DATA_INTERFACE, 0x10, &DATA_RECORD },
  { RUN_COMMAND_OP, "RunCommand", DATA_INTERFACE, 0x20, &DATA_RECORD },
  { TRIGGER, "Trigger", DATA_INTERFACE, 0x24, &DATA_RECORD },
  { PREPARE, "Prepare", DATA_INTERFACE, 0x28, &DATA_RECORD },
  { PROCESS_ITEM, "ProcessItem", DATA_INTERFACE, 0x30, &DATA_RECORD },
  { HANDLE_STATUS, "HandleStatus", DATA_INTERFACE, 0x44, &DATA_RECORD },
  { GET_STATUS, "GetStatus", DATA_INTERFACE, 0x50, &DATA_RECORD },
};
inline constexpr UINT32 OPERATION_COUNT = sizeof (OPERATIONS) / sizeof (OPERATIONS[0]);

constexpr bool InPlace () {
  for (UINT32 I = 0; I < OPERATION_COUNT; ++I)
    if (OPERATIONS[I].Op != I) return false;
  return OPERATION_COUNT == GET_STATUS + 1;
}
static_assert (InPlace (), "each operation at the place its OP names");

/// An operation's name, as the trace records its calls.
constexpr const char *Named (OP Op) { return OPERATIONS[Op].Name; }

/// The size of a sub-interface's table: up to and including its last operation.
constexpr UINT32 InterfaceSize (UINT32 Interface) {
  UINT32 Size = 0;
  for (const OPERATION &O : OPERATIONS)
    if (O.Interface == Interface && O.Offset + 4 > Size) Size = O.Offset + 4;
  return Size;
}
static_assert (InterfaceSize (COMMAND_INTERFACE) == 0x20 && InterfaceSize (CLOCK_INTERFACE) == 0x18 &&
               InterfaceSize (DOMAIN_INTERFACE) == 0x28 && InterfaceSize (DATA_INTERFACE) == 0x54);

// What the operations take.
inline constexpr UINT16 COMMAND_SIGNATURE = 0x5054;   // the high half of every command word
inline constexpr UINT32 COMMANDS[]        = { 1, 5 };
inline constexpr UINT32 CLOCKS_READ[]     = { 0, 3, 11 };
inline constexpr UINT32 CLOCKS_WRITTEN[]  = { 0, 11 };
inline constexpr UINT32 DOMAINS[]         = { 0, 2, 3, 4 };
inline constexpr UINT32 BLOCKS[]          = { 0, 1, 4, 5 };
inline constexpr UINT32 BLOCK_SIZES[]     = { 2784, 2204, 2784, 2204 };   // of each of BLOCKS
static_assert (sizeof BLOCK_SIZES == sizeof BLOCKS);
inline constexpr UINT32 RUN_COMMAND       = 8;
inline constexpr UINT32 TRIGGERS[]        = { 0, 1 };
inline constexpr UINT32 ITEM_SELECTORS[]  = { 0, 13 };
inline constexpr UINT32 HAND_BACK         = 13;      // HandleStatus's selector
inline constexpr UINT32 HAND_BACK_BUFFER  = 32;      // bytes of HandleStatus's buffer the service may use

template <UINT32 N> constexpr bool OneOf (const UINT32 (&Values)[N], UINT32 V) {
  for (UINT32 X : Values)
    if (X == V) return true;
  return false;
}

}  // namespace sim::service_abi
