# SPDX-License-Identifier: BSD-2-Clause-Patent
# The module's sources, shared by the simulation build and the target image.
set(PTP_MODULE_SOURCES
  module/control/bring_up.cpp
  module/control/clock_policy.cpp
  module/control/preset.cpp
  module/control/service_status.cpp
  module/control/tuning_control.cpp
  module/core/coordinator.cpp
  module/core/entry.cpp
  module/platform/base_lib.cpp
  module/platform/cpu.cpp
  module/platform/debug_message.cpp
  module/platform/delay.cpp
  module/platform/pci.cpp
  module/platform/pei_access.cpp
  module/platform/setup_variable.cpp
  module/sku/core_count_table.cpp
  module/sku/processor_class.cpp
  module/sku/sku_key.cpp
  module/strap/core_thread_policy.cpp
  module/strap/mailbox.cpp
  module/strap/policy_table.cpp
  module/strap/strap_program.cpp
  module/tuning/domains.cpp
  module/tuning/early_sequence.cpp
  module/tuning/item_list.cpp
  module/tuning/preboot_clock.cpp
  module/tuning/tuning_service.cpp
)
list(TRANSFORM PTP_MODULE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
set(PTP_IA32_BACKEND_SOURCES ${PROJECT_SOURCE_DIR}/module/platform/ia32/hw_ia32.cpp)
