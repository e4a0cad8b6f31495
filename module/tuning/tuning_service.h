// SPDX-License-Identifier: BSD-2-Clause-Patent
// The outside tuning service as the module calls it: the PPI, its sub-interfaces, request records.
#pragma once

#include "module/platform/guids.h"
#include "module/platform/pei_access.h"

// ---- Request records: all fields 32-bit ------------------------------------------------------------

struct TUNING_DATA_REQUEST {
  UINT32 Selector;
  UINT32 Value;
  UINT32 Result;
  VOID  *Buffer;
};
static_assert (sizeof (TUNING_DATA_REQUEST) == 16 && __builtin_offsetof (TUNING_DATA_REQUEST, Buffer) == 12);

// Selectors of the data interface's calls, other than the block numbers below.
inline constexpr UINT32 TUNING_ITEM_SELECTOR   = 0;  // ProcessItem: Value is the item
inline constexpr UINT32 TUNING_TRIGGER_0       = 0;  // Trigger: the two the module fires, always 0 then 1
inline constexpr UINT32 TUNING_TRIGGER_1       = 1;
inline constexpr UINT32 TUNING_SETTING_COMMAND = 8;  // RunCommand on a setting of block 1, its word in Value
/// Only the low byte of Result is the setting command's flag; the service may leave other bits set.
inline constexpr UINT32 TUNING_SETTING_FLAG_MASK = 0xFF;

struct TUNING_DOMAIN_REQUEST {
  UINT32 Domain;
  UINT32 Value;
};
static_assert (sizeof (TUNING_DOMAIN_REQUEST) == 8);

struct TUNING_CLOCK_REQUEST {
  UINT32 Selector;
  UINT32 Value;  // 0: the service holds no value of its own for this clock
  UINT32 Divisor;
  UINT32 DefaultValue;
  UINT32 Reserved[2];  // the service's; the module leaves them alone
};
static_assert (sizeof (TUNING_CLOCK_REQUEST) == 24 && __builtin_offsetof (TUNING_CLOCK_REQUEST, DefaultValue) == 12);

// The clocks the module reads or sets, by selector; they have no names of their own.
inline constexpr UINT32 TUNING_CLOCK_0  = 0;
inline constexpr UINT32 TUNING_CLOCK_3  = 3;
inline constexpr UINT32 TUNING_CLOCK_11 = 11;

struct TUNING_COMMAND_REQUEST {
  UINT32 Reserved;  // the service's; the module does not set it
  UINT32 Command;   // high 16 bits the command signature, low 16 bits the command number
};
static_assert (sizeof (TUNING_COMMAND_REQUEST) == 8 && __builtin_offsetof (TUNING_COMMAND_REQUEST, Command) == 4);

/// The fixed value every command word carries in its high 16 bits; the service rejects commands without it.
inline constexpr UINT16 TUNING_COMMAND_SIGNATURE = 0x5054;

constexpr UINT32 TuningCommandWord (UINT16 Number) { return (UINT32 (TUNING_COMMAND_SIGNATURE) << 16) | Number; }
static_assert (TuningCommandWord (5) == 0x50540005u);

inline constexpr UINT16 TUNING_COMMAND_ONE  = 1;
inline constexpr UINT16 TUNING_COMMAND_FIVE = 5;

// ---- Sub-interfaces: Context first, then operations at fixed byte offsets ----------------------------

template <typename REQUEST> using TUNING_OPERATION = EFI_STATUS (EFIAPI *) (VOID *Context, REQUEST *Request);
/// A slot the module never calls.
typedef VOID *TUNING_UNUSED_SLOT;

inline constexpr UINT32 TUNING_COMMAND_INTERFACE_INDEX = 0;
inline constexpr UINT32 TUNING_CLOCK_INTERFACE_INDEX   = 2;
inline constexpr UINT32 TUNING_DOMAIN_INTERFACE_INDEX  = 3;
inline constexpr UINT32 TUNING_DATA_INTERFACE_INDEX    = 6;

struct TUNING_COMMAND_INTERFACE {
  static constexpr UINT32 INDEX = TUNING_COMMAND_INTERFACE_INDEX;  // the GetInterface index that hands it out
  VOID                   *Context;                                 // 0x00
  TUNING_UNUSED_SLOT      Unused04[6];                             // 0x04-0x18
  TUNING_OPERATION<TUNING_COMMAND_REQUEST> SendCommand;            // 0x1C
};
static_assert (__builtin_offsetof (TUNING_COMMAND_INTERFACE, SendCommand) == 0x1C);

struct TUNING_CLOCK_INTERFACE {
  static constexpr UINT32 INDEX = TUNING_CLOCK_INTERFACE_INDEX;  // the GetInterface index that hands it out
  VOID                   *Context;                               // 0x00
  TUNING_UNUSED_SLOT      Unused04[3];                           // 0x04-0x0C
  TUNING_OPERATION<TUNING_CLOCK_REQUEST> GetClock;               // 0x10
  TUNING_OPERATION<TUNING_CLOCK_REQUEST> SetClock;               // 0x14
};
static_assert (__builtin_offsetof (TUNING_CLOCK_INTERFACE, GetClock) == 0x10 &&
               __builtin_offsetof (TUNING_CLOCK_INTERFACE, SetClock) == 0x14);

struct TUNING_DOMAIN_INTERFACE {
  static constexpr UINT32 INDEX = TUNING_DOMAIN_INTERFACE_INDEX;  // the GetInterface index that hands it out
  VOID                   *Context;                                // 0x00
  TUNING_UNUSED_SLOT      Unused04[2];                            // 0x04-0x08
  TUNING_OPERATION<TUNING_DOMAIN_REQUEST> SetDomainValue;         // 0x0C
  TUNING_OPERATION<TUNING_DOMAIN_REQUEST> GetDomainValue;         // 0x10
  TUNING_UNUSED_SLOT                      Unused14[3];            // 0x14-0x1C
  TUNING_OPERATION<TUNING_DOMAIN_REQUEST> RefreshDomains;         // 0x20
  TUNING_OPERATION<TUNING_DOMAIN_REQUEST> ProbeDomains;           // 0x24
};
static_assert (__builtin_offsetof (TUNING_DOMAIN_INTERFACE, SetDomainValue) == 0x0C &&
               __builtin_offsetof (TUNING_DOMAIN_INTERFACE, GetDomainValue) == 0x10 &&
               __builtin_offsetof (TUNING_DOMAIN_INTERFACE, RefreshDomains) == 0x20 &&
               __builtin_offsetof (TUNING_DOMAIN_INTERFACE, ProbeDomains) == 0x24);

struct TUNING_DATA_INTERFACE {
  static constexpr UINT32 INDEX = TUNING_DATA_INTERFACE_INDEX;  // the GetInterface index that hands it out
  VOID                   *Context;                              // 0x00
  TUNING_UNUSED_SLOT      Unused04[2];                          // 0x04-0x08
  TUNING_OPERATION<TUNING_DATA_REQUEST> SetBlock;               // 0x0C
  TUNING_OPERATION<TUNING_DATA_REQUEST> GetBlock;               // 0x10
  TUNING_UNUSED_SLOT                    Unused14[3];            // 0x14-0x1C
  TUNING_OPERATION<TUNING_DATA_REQUEST> RunCommand;             // 0x20
  TUNING_OPERATION<TUNING_DATA_REQUEST> Trigger;                // 0x24
  TUNING_OPERATION<TUNING_DATA_REQUEST> Prepare;                // 0x28
  TUNING_UNUSED_SLOT                    Unused2C;               // 0x2C
  TUNING_OPERATION<TUNING_DATA_REQUEST> ProcessItem;            // 0x30
  TUNING_UNUSED_SLOT                    Unused34[4];            // 0x34-0x40
  TUNING_OPERATION<TUNING_DATA_REQUEST> HandleStatus;           // 0x44
  TUNING_UNUSED_SLOT                    Unused48[2];            // 0x48-0x4C
  TUNING_OPERATION<TUNING_DATA_REQUEST> GetStatus;              // 0x50
};
static_assert (__builtin_offsetof (TUNING_DATA_INTERFACE, SetBlock) == 0x0C &&
               __builtin_offsetof (TUNING_DATA_INTERFACE, GetBlock) == 0x10 &&
               __builtin_offsetof (TUNING_DATA_INTERFACE, RunCommand) == 0x20 &&
               __builtin_offsetof (TUNING_DATA_INTERFACE, Trigger) == 0x24 &&
               __builtin_offsetof (TUNING_DATA_INTERFACE, Prepare) == 0x28 &&
               __builtin_offsetof (TUNING_DATA_INTERFACE, ProcessItem) == 0x30 &&
               __builtin_offsetof (TUNING_DATA_INTERFACE, HandleStatus) == 0x44 &&
               __builtin_offsetof (TUNING_DATA_INTERFACE, GetStatus) == 0x50);

// ---- The PPI ---------------------------------------------------------------------------------------

struct TUNING_SERVICE_PPI;
typedef EFI_STATUS (EFIAPI *TUNING_GET_INTERFACE) (const TUNING_SERVICE_PPI *This, VOID **SubInterface, UINT32 Index);

struct TUNING_SERVICE_PPI {
  TUNING_GET_INTERFACE GetInterface;
};

/// Locates the tuning service (instance 0). The status of LocateFirstPpi; Service is written only on success.
inline EFI_STATUS LocateTuningService (PEI_SERVICES_POINTER PeiServices, const TUNING_SERVICE_PPI **Service) {
  return LocateFirstPpi (PeiServices, &TUNING_SERVICE_PPI_GUID, Service);
}

/// Locates the service afresh and asks it for sub-interface Index. The locate's status when it is not
/// EFI_SUCCESS, as it stands, a warning included (EFI_NOT_FOUND for a service installed without an
/// interface); else the status of GetInterface; EFI_NOT_FOUND when GetInterface reports no error but
/// hands out no interface. Interface is written, never NULL, only when GetInterface handed one out with
/// no error: a caller tells a warning of the locate from one of GetInterface by the interface. The
/// operations other modules call through the control PPI answer with this status; the others judge it
/// with the strength their operation needs, or take one of the two below.
EFI_STATUS OpenTuningInterface (PEI_SERVICES_POINTER PeiServices, UINT32 Index, VOID **Interface);
/// The interface OpenTuningInterface hands out when it answers EFI_SUCCESS, else NULL: a warning refuses.
VOID *TuningInterfaceOnSuccess (PEI_SERVICES_POINTER PeiServices, UINT32 Index);
/// The interface OpenTuningInterface hands out when it answers no error, a warning included, else NULL.
VOID *TuningInterfaceUnlessError (PEI_SERVICES_POINTER PeiServices, UINT32 Index);
// The same, typed: the interface's own INDEX says which one to ask for; Interface always receives the
// interface handed out, or NULL.
template <typename INTERFACE> EFI_STATUS OpenTuningInterface (PEI_SERVICES_POINTER PeiServices, INTERFACE **Interface) {
  VOID            *Opened = nullptr;
  const EFI_STATUS Status = OpenTuningInterface (PeiServices, INTERFACE::INDEX, &Opened);
  *Interface              = static_cast<INTERFACE *> (Opened);  // NULL unless one was handed out
  return Status;
}
template <typename INTERFACE> INTERFACE *TuningInterfaceOnSuccess (PEI_SERVICES_POINTER PeiServices) {
  return static_cast<INTERFACE *> (TuningInterfaceOnSuccess (PeiServices, INTERFACE::INDEX));
}
template <typename INTERFACE> INTERFACE *TuningInterfaceUnlessError (PEI_SERVICES_POINTER PeiServices) {
  return static_cast<INTERFACE *> (TuningInterfaceUnlessError (PeiServices, INTERFACE::INDEX));
}

/// Starts an operation's data request: zero-fills Request and the Size bytes of Buffer, points the
/// request at Buffer and reads data block Block into it. The status of GetBlock; the caller uses the
/// buffer only when that is no error.
EFI_STATUS ReadTuningBlock (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, UINT32 Block, VOID *Buffer,
                            UINT32 Size);
/// The same, the size taken from the buffer itself.
template <UINT32 SIZE> EFI_STATUS ReadTuningBlock (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request,
                                                   UINT32 Block, UINT8 (&Buffer)[SIZE]) {
  return ReadTuningBlock (Data, Request, Block, Buffer, SIZE);
}
/// Hands Buffer back to the service as data block Block, the rest of Request as it stands. The status of SetBlock.
EFI_STATUS WriteTuningBlock (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, UINT32 Block, VOID *Buffer);
/// Submits Item through Request, its other fields as they stand. The status of ProcessItem.
EFI_STATUS SubmitTuningItem (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, UINT32 Item);
/// Runs the setting command on the word of Block at Offset, through Request as it stands. The status of RunCommand.
EFI_STATUS RunSettingCommand (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request, const UINT8 *Block,
                              UINT32 Offset);
/// Fires trigger 0, then trigger 1, through Request as it stands, whatever the first answers. The status of trigger 1.
EFI_STATUS FireTuningTriggers (TUNING_DATA_INTERFACE *Data, TUNING_DATA_REQUEST *Request);
/// Zero-fills Request and reads clock Selector into it. The status of GetClock.
EFI_STATUS ReadTuningClock (TUNING_CLOCK_INTERFACE *Clock, TUNING_CLOCK_REQUEST *Request, UINT32 Selector);
