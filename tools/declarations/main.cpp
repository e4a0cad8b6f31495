// SPDX-License-Identifier: BSD-2-Clause-Patent
// ptp_declarations: the values of the module's interface declarations, one `NAME VALUE` line each.
//
// What an integrator builds against: the "Setup" bytes and the values the module acts on, the PCDs it
// writes, the layouts of the PPIs and sub-interfaces it calls or publishes, the policy table, the HOB,
// the fixed addresses. Compiled from the module's own headers, so that the package check compares the
// integration guide with what the module is built from. A name with several values lists them all,
// separated by commas; every number is printed in hexadecimal.
#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "module/control/tuning_control.h"
#include "module/core/entry.h"
#include "module/platform/blocks.h"
#include "module/platform/delay.h"
#include "module/platform/pci.h"
#include "module/platform/pmc_regs.h"
#include "module/platform/setup_variable.h"
#include "module/sku/processor_class.h"
#include "module/strap/mailbox.h"
#include "module/tuning/preboot_clock.h"
#include "module/tuning/tuning_service.h"
#include "pi/hob.h"

namespace {

void Line (const char *Name, std::initializer_list<unsigned long> Values) {
  std::printf ("%s ", Name);
  const char *Separator = "";
  for (unsigned long V : Values) {
    std::printf ("%s0x%lX", Separator, V);
    Separator = ",";
  }
  std::printf ("\n");
}

void Line (const char *Name, unsigned long Value) { Line (Name, { Value }); }

}  // namespace

#define MEMBER(Type, Member) Line (#Type "." #Member, offsetof (Type, Member))
#define SIZE(Type) Line (#Type ".size", sizeof (Type))

int main () {
  // "Setup": each field's offset, then the values of it the module acts on.
  Line ("Setup.size", setup::SIZE);
  Line ("Setup.ModeSelectorA", setup::MODE_SELECTOR_A);
  Line ("Setup.ModeSelectorA.values", { setup::CLOCK_FORCED_MODE_A, setup::EFF_SHUT_OFF_MODE_A });
  Line ("Setup.ModeSelectorB", setup::MODE_SELECTOR_B);
  Line ("Setup.ModeSelectorB.values", { setup::CLOCK_FORCED_MODE_B, setup::EFF_SHUT_OFF_MODE_B });
  Line ("Setup.ActivePerfCores", setup::ACTIVE_PERF_CORES);
  Line ("Setup.ActivePerfCores.values", { 0 });
  Line ("Setup.ActiveEffCores", setup::ACTIVE_EFF_CORES);
  Line ("Setup.ActiveEffCores.values", { 0, setup::ALL_EFF_CORES });
  Line ("Setup.EffCoreState", setup::EFF_CORE_STATE);
  Line ("Setup.EffCoreState.values", { setup::EFF_CORE_OFF, setup::EFF_CORE_ON, setup::EFF_CORE_STATES });
  Line ("Setup.ThreadingSelect", setup::THREADING_SELECT);
  Line ("Setup.ThreadingSelect.values", { setup::THREADING_OFF });
  Line ("CpuSetup.size", CPU_SETUP_SIZE);
  SIZE (PREBOOT_CLOCK_DATA);
  MEMBER (PREBOOT_CLOCK_DATA, ClockValue);

  // The PCDs written at entry, in order: token, then the value written.
  for (const PCD_SETTING &S : ENTRY_PCD_SETTINGS) {
    char Name[32];
    std::snprintf (Name, sizeof Name, "Pcd.0x%X", unsigned (S.Token));
    Line (Name, S.Value ? 1ul : 0ul);
  }
  Line ("Pcd.SmtColdReset", PCD_TOKEN_SMT_COLD_RESET);

  // The tuning service and its sub-interfaces.
  SIZE (TUNING_SERVICE_PPI);
  MEMBER (TUNING_SERVICE_PPI, GetInterface);
  Line ("TUNING_COMMAND_INTERFACE.index", TUNING_COMMAND_INTERFACE::INDEX);
  MEMBER (TUNING_COMMAND_INTERFACE, Context);
  MEMBER (TUNING_COMMAND_INTERFACE, SendCommand);
  Line ("TUNING_CLOCK_INTERFACE.index", TUNING_CLOCK_INTERFACE::INDEX);
  MEMBER (TUNING_CLOCK_INTERFACE, Context);
  MEMBER (TUNING_CLOCK_INTERFACE, GetClock);
  MEMBER (TUNING_CLOCK_INTERFACE, SetClock);
  Line ("TUNING_DOMAIN_INTERFACE.index", TUNING_DOMAIN_INTERFACE::INDEX);
  MEMBER (TUNING_DOMAIN_INTERFACE, Context);
  MEMBER (TUNING_DOMAIN_INTERFACE, SetDomainValue);
  MEMBER (TUNING_DOMAIN_INTERFACE, GetDomainValue);
  MEMBER (TUNING_DOMAIN_INTERFACE, RefreshDomains);
  MEMBER (TUNING_DOMAIN_INTERFACE, ProbeDomains);
  Line ("TUNING_DATA_INTERFACE.index", TUNING_DATA_INTERFACE::INDEX);
  MEMBER (TUNING_DATA_INTERFACE, Context);
  MEMBER (TUNING_DATA_INTERFACE, SetBlock);
  MEMBER (TUNING_DATA_INTERFACE, GetBlock);
  MEMBER (TUNING_DATA_INTERFACE, RunCommand);
  MEMBER (TUNING_DATA_INTERFACE, Trigger);
  MEMBER (TUNING_DATA_INTERFACE, Prepare);
  MEMBER (TUNING_DATA_INTERFACE, ProcessItem);
  MEMBER (TUNING_DATA_INTERFACE, HandleStatus);
  MEMBER (TUNING_DATA_INTERFACE, GetStatus);
  SIZE (TUNING_DATA_REQUEST);
  MEMBER (TUNING_DATA_REQUEST, Selector);
  MEMBER (TUNING_DATA_REQUEST, Value);
  MEMBER (TUNING_DATA_REQUEST, Result);
  MEMBER (TUNING_DATA_REQUEST, Buffer);
  SIZE (TUNING_CLOCK_REQUEST);
  MEMBER (TUNING_CLOCK_REQUEST, Selector);
  MEMBER (TUNING_CLOCK_REQUEST, Value);
  MEMBER (TUNING_CLOCK_REQUEST, Divisor);
  MEMBER (TUNING_CLOCK_REQUEST, DefaultValue);
  MEMBER (TUNING_CLOCK_REQUEST, Reserved);
  SIZE (TUNING_DOMAIN_REQUEST);
  MEMBER (TUNING_DOMAIN_REQUEST, Domain);
  MEMBER (TUNING_DOMAIN_REQUEST, Value);
  SIZE (TUNING_COMMAND_REQUEST);
  MEMBER (TUNING_COMMAND_REQUEST, Reserved);
  MEMBER (TUNING_COMMAND_REQUEST, Command);
  Line ("TUNING_COMMAND_REQUEST.signature", TUNING_COMMAND_SIGNATURE);

  // The module's control PPI.
  SIZE (TUNING_CONTROL_PPI);
  MEMBER (TUNING_CONTROL_PPI, ActOnServiceStatus);
  MEMBER (TUNING_CONTROL_PPI, Reserved1);
  MEMBER (TUNING_CONTROL_PPI, ApplyPreset);
  MEMBER (TUNING_CONTROL_PPI, Reserved3);
  MEMBER (TUNING_CONTROL_PPI, RunCommandOne);

  // The silicon policy table behind POLICY_TABLE_PPI, and CoreThreadControl's fields (low bit, width).
  Line ("POLICY_TABLE.size", policy_table::HEADER_SIZE);
  Line ("POLICY_TABLE.Length", policy_table::LENGTH);
  Line ("POLICY_TABLE.BlockCount", policy_table::BLOCK_COUNT);
  Line ("POLICY_BLOCK.size", policy_table::BLOCK_HEADER_SIZE);
  Line ("POLICY_BLOCK.Length", policy_table::BLOCK_LENGTH);
  Line ("POLICY_BLOCK.Guid", policy_table::BLOCK_GUID);
  Line ("POLICY_BLOCK.CoreThreadControl", core_thread_block::CORE_THREAD_CONTROL);
  Line ("CoreThreadControl.SmtEnable", { core_thread_block::SMT_ENABLE.Low, core_thread_block::SMT_ENABLE.Width });
  Line ("CoreThreadControl.PerfCores", { core_thread_block::PERF_CORES.Low, core_thread_block::PERF_CORES.Width });
  Line ("CoreThreadControl.EffCores", { core_thread_block::EFF_CORES.Low, core_thread_block::EFF_CORES.Width });

  // The GUID HOB left at entry.
  Line ("ENTRY_MARKER_HOB.size", ENTRY_MARKER_HOB_LENGTH);
  Line ("ENTRY_MARKER_HOB.HobType", offsetof (EFI_HOB_GUID_TYPE, Header.HobType));
  Line ("ENTRY_MARKER_HOB.HobType.values", { EFI_HOB_TYPE_GUID_EXTENSION });
  Line ("ENTRY_MARKER_HOB.HobLength", offsetof (EFI_HOB_GUID_TYPE, Header.HobLength));
  Line ("ENTRY_MARKER_HOB.HobLength.values", { ENTRY_MARKER_HOB_LENGTH });
  Line ("ENTRY_MARKER_HOB.Reserved", offsetof (EFI_HOB_GUID_TYPE, Header.Reserved));
  Line ("ENTRY_MARKER_HOB.Name", offsetof (EFI_HOB_GUID_TYPE, Name));
  Line ("ENTRY_MARKER_HOB.Data", sizeof (EFI_HOB_GUID_TYPE));

  // Fixed addresses and ports.
  Line ("Fixed.PciExpressBase", PCIE_CONFIG_BASE);
  Line ("Fixed.HostBridgeWindowRegister", static_cast<unsigned long> (HOST_BRIDGE_WINDOW_REG & 0xFFF));
  Line ("Fixed.HostBridgePlatformKindRegister", static_cast<unsigned long> (HOST_BRIDGE_PLATFORM_KIND & 0xFFF));
  Line ("Fixed.MailboxData", mailbox::DATA.Offset);
  Line ("Fixed.MailboxInterface", mailbox::INTERFACE.Offset);
  Line ("Fixed.PmcBase", pmc::PMC_BASE);
  Line ("Fixed.AcpiPmTimerPort", ACPI_PM_TIMER_PORT);
  Line ("Fixed.HostBridgePlatformKindRegister.values", { PLATFORM_KIND_4 });
  return 0;
}
