// SPDX-License-Identifier: BSD-2-Clause-Patent
// The module's view of the tuning service against the service's own: records field by field, slots,
// indices and the command signature. The service is built from its own declarations, so a field the
// module moves shows here and in every boot, instead of being copied into the service.
#include "tuning_service/interface.h"

#include <gtest/gtest.h>

#include <string>

#include "module/tuning/tuning_service.h"

namespace {

namespace abi = tuning_service;

struct MODULE_FIELD {
  const char *Name;
  UINT32      Offset, Size;
};
// clang-format off
#define FIELD(Record, Field) { #Field, __builtin_offsetof (Record, Field), sizeof (Record::Field) }
// clang-format on

void ExpectSameRecord (const abi::RECORD &Service, UINT32 ModuleSize, std::vector<MODULE_FIELD> Module) {
  SCOPED_TRACE (Service.Name);
  EXPECT_EQ (Service.Size, ModuleSize);
  ASSERT_EQ (Service.Count, Module.size ());
  for (UINT32 I = 0; I < Service.Count; ++I) {
    SCOPED_TRACE (Service.Fields[I].Name);
    EXPECT_EQ (std::string (Service.Fields[I].Name), Module[I].Name);
    EXPECT_EQ (Service.Fields[I].Offset, Module[I].Offset);
    EXPECT_EQ (Service.Fields[I].Size, Module[I].Size);
  }
}

TEST (ServiceInterface, TheModulesRecordsAreTheServicesFieldByField) {
  ExpectSameRecord (abi::DATA_RECORD, sizeof (TUNING_DATA_REQUEST),
                    { FIELD (TUNING_DATA_REQUEST, Selector), FIELD (TUNING_DATA_REQUEST, Value),
                      FIELD (TUNING_DATA_REQUEST, Result), FIELD (TUNING_DATA_REQUEST, Buffer) });
  ExpectSameRecord (abi::DOMAIN_RECORD, sizeof (TUNING_DOMAIN_REQUEST),
                    { FIELD (TUNING_DOMAIN_REQUEST, Domain), FIELD (TUNING_DOMAIN_REQUEST, Value) });
  ExpectSameRecord (abi::CLOCK_RECORD, sizeof (TUNING_CLOCK_REQUEST),
                    { FIELD (TUNING_CLOCK_REQUEST, Selector),
                      FIELD (TUNING_CLOCK_REQUEST, Value),
                      FIELD (TUNING_CLOCK_REQUEST, Divisor),
                      FIELD (TUNING_CLOCK_REQUEST, DefaultValue),
                      { "Reserved4", __builtin_offsetof (TUNING_CLOCK_REQUEST, Reserved), 4 },
                      { "Reserved5", __builtin_offsetof (TUNING_CLOCK_REQUEST, Reserved) + 4, 4 } });
  ExpectSameRecord (abi::COMMAND_RECORD, sizeof (TUNING_COMMAND_REQUEST),
                    { FIELD (TUNING_COMMAND_REQUEST, Reserved), FIELD (TUNING_COMMAND_REQUEST, Command) });
}

TEST (ServiceInterface, TheModulesSlotsIndicesAndSignatureAreTheServices) {
  struct {
    const char *Name;
    UINT32      Interface, Offset;
  } const Module[] = {
    { "SendCommand", TUNING_COMMAND_INTERFACE_INDEX, __builtin_offsetof (TUNING_COMMAND_INTERFACE, SendCommand) },
    { "GetClock", TUNING_CLOCK_INTERFACE_INDEX, __builtin_offsetof (TUNING_CLOCK_INTERFACE, GetClock) },
    { "SetClock", TUNING_CLOCK_INTERFACE_INDEX, __builtin_offsetof (TUNING_CLOCK_INTERFACE, SetClock) },
    { "SetDomainValue", TUNING_DOMAIN_INTERFACE_INDEX, __builtin_offsetof (TUNING_DOMAIN_INTERFACE, SetDomainValue) },
    { "GetDomainValue", TUNING_DOMAIN_INTERFACE_INDEX, __builtin_offsetof (TUNING_DOMAIN_INTERFACE, GetDomainValue) },
    { "RefreshDomains", TUNING_DOMAIN_INTERFACE_INDEX, __builtin_offsetof (TUNING_DOMAIN_INTERFACE, RefreshDomains) },
    { "ProbeDomains", TUNING_DOMAIN_INTERFACE_INDEX, __builtin_offsetof (TUNING_DOMAIN_INTERFACE, ProbeDomains) },
    { "SetBlock", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, SetBlock) },
    { "GetBlock", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, GetBlock) },
    { "RunCommand", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, RunCommand) },
    { "Trigger", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, Trigger) },
    { "Prepare", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, Prepare) },
    { "ProcessItem", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, ProcessItem) },
    { "HandleStatus", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, HandleStatus) },
    { "GetStatus", TUNING_DATA_INTERFACE_INDEX, __builtin_offsetof (TUNING_DATA_INTERFACE, GetStatus) },
  };
  ASSERT_EQ (abi::OP_COUNT - abi::FIRST_SUB_OPERATION, std::size (Module));
  for (UINT32 I = 0; I < std::size (Module); ++I) {
    SCOPED_TRACE (Module[I].Name);
    const abi::OPERATION &Service = abi::OPERATIONS[abi::FIRST_SUB_OPERATION + I];
    EXPECT_EQ (std::string (Service.Name), Module[I].Name);
    EXPECT_EQ (Service.Interface, Module[I].Interface);
    EXPECT_EQ (Service.Offset, Module[I].Offset);
  }
  EXPECT_EQ (abi::COMMAND_SIGNATURE, TUNING_COMMAND_SIGNATURE);
  EXPECT_EQ (0u, __builtin_offsetof (TUNING_DATA_INTERFACE, Context));
}

}  // namespace
