# SPDX-License-Identifier: BSD-2-Clause-Patent
# The real-core harness's PEIMs: freestanding like the module, compiled and linked the same way, each a
# PE32 image for IA32 that the PEI core can run in place (build/ia32/realcore/*.efi). Linked as the module
# is (PTP_PE_LINK_FLAGS, no time stamp), so that unchanged sources give the same bytes and
# scripts/realcore.py reuses the firmware it cached for them.
set(PTP_REALCORE_FLAGS ${PTP_CODEGEN_FLAGS}
  -ffreestanding -fno-builtin -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -Wall -Wextra -Werror -Wno-missing-field-initializers)
set(PTP_REALCORE_COMMON
  ${PROJECT_SOURCE_DIR}/realcore/common/devices.cpp
  ${PROJECT_SOURCE_DIR}/realcore/common/io.cpp
  ${PROJECT_SOURCE_DIR}/realcore/common/log.cpp
  ${PROJECT_SOURCE_DIR}/realcore/common/machine.cpp
  ${PROJECT_SOURCE_DIR}/realcore/common/record.cpp)
set(PTP_REALCORE_DIR ${CMAKE_BINARY_DIR}/realcore)
# Every harness PEIM's target and image, for the reproducibility check.
set(PTP_REALCORE_TARGETS)
set(PTP_REALCORE_IMAGES)

# One harness PEIM: its sources and the common ones, linked into Name.efi with Entry as its entry point.
function(ptp_realcore_peim Name Entry)
  add_library(${Name}_objects OBJECT ${ARGN} ${PTP_REALCORE_COMMON})
  target_include_directories(${Name}_objects PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${Name}_objects PRIVATE ${PTP_REALCORE_FLAGS})
  target_compile_definitions(${Name}_objects PRIVATE PTP_MODULE_FILE_GUID="${PTP_MODULE_FILE_GUID}")
  set(Image ${PTP_REALCORE_DIR}/${Name}.efi)
  add_custom_command(
    OUTPUT ${Image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PTP_REALCORE_DIR}
    COMMAND ${PTP_LLD_LINK} ${PTP_PE_LINK_FLAGS} /entry:${Entry}
            /map:${PTP_REALCORE_DIR}/${Name}.map /out:${Image} $<TARGET_OBJECTS:${Name}_objects>
    DEPENDS ${Name}_objects $<TARGET_OBJECTS:${Name}_objects>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${Name}.efi")
  add_custom_target(${Name} ALL DEPENDS ${Image})
  set(PTP_REALCORE_TARGETS ${PTP_REALCORE_TARGETS} ${Name} PARENT_SCOPE)
  set(PTP_REALCORE_IMAGES ${PTP_REALCORE_IMAGES} ${Image} PARENT_SCOPE)
endfunction()

ptp_realcore_peim(RealcorePlatformPei RealcorePlatformEntry
  ${PROJECT_SOURCE_DIR}/realcore/platform/platform_pei.cpp
  ${PROJECT_SOURCE_DIR}/realcore/platform/pcd.cpp
  ${PROJECT_SOURCE_DIR}/realcore/platform/reset.cpp
  ${PROJECT_SOURCE_DIR}/realcore/platform/service.cpp)
ptp_realcore_peim(RealcoreDispatchPei RealcoreDispatchEntry
  ${PROJECT_SOURCE_DIR}/realcore/dispatch/dispatch_pei.cpp)
