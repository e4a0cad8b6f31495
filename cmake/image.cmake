# SPDX-License-Identifier: BSD-2-Clause-Patent
# PlatformTuningPei.efi: the module's sources and the real hardware backend, freestanding, PE32 IA32.

# For a Generic system with clang targeting COFF, CMake passes no dependency-file flags, so a changed
# header would rebuild nothing and leave the image stale. Clang writes them as it does for any target.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
# Code generation, for the per-source compile and for the whole module's.
set(PTP_CODEGEN_FLAGS
  -Os                     # explicit: the Generic platform gives MinSizeRel no optimisation flags
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -mno-stack-arg-probe    # large stack buffers must not call a probe helper: there is no runtime
  -mno-sse -mno-mmx       # PEI code runs before the vector state is set up
  -ffunction-sections -fdata-sections)
set(PTP_IMAGE_FLAGS ${PTP_CODEGEN_FLAGS}
  -ffreestanding -fno-builtin -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -flto                   # bitcode: the whole module is optimised and compiled as one unit below
  -Wall -Wextra -Werror -Wno-missing-field-initializers)
# How every PE32 image of the build is linked, the module's and the real-core harness's PEIMs: sections
# aligned as in the file (32 bytes), so that an image runs in place from flash, and no time stamp in the
# header, so that the same sources always give the same bytes (and a cached firmware holding them
# stays valid).
set(PTP_PE_LINK_FLAGS /nologo /nodefaultlib /driver /subsystem:efi_boot_service_driver
  /base:0 /align:32 /filealign:32 /fixed:no /opt:ref /opt:icf /safeseh:no /timestamp:0)

# CMake's Generic platform gives clang no dependency-file flags: without them Ninja does not know which
# headers an object includes, and a changed header would not rebuild the image.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(PTP_LLVM_LINK NAMES llvm-link llvm-link-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(PTP_LLVM_OPT NAMES opt opt-14 PATHS /usr/lib/llvm-14/bin REQUIRED)

# One image of the module, RELEASE or DEBUG, from the same sources: Kind names its objects' target
# (ptp_<kind>_objects), Dir is where the image, its map and its whole-module object go, and the rest
# are compile definitions of that build. The two builds differ only in PTP_DEBUG_MESSAGES.
#
# The whole module as one object: the sources' bitcode linked together, everything but the entry
# point (and memset and memcpy, which the compiler may call) made internal, then optimised and
# compiled at once. Calls across source files can then be inlined and what no caller needs dropped;
# NOINLINE still keeps each large buffer in a frame of its own. The whole-module compile inlines only
# what costs nothing (a function with one caller, or one no larger than its call), so that a helper
# several operations share stays one copy; the per-source compile keeps -Os's own inlining, which
# measured smaller there. The object's .su file gives each function's stack usage for the stack report.
# The image is linked with PTP_PE_LINK_FLAGS above.
function(ptp_module_image Kind Dir)
  add_library(ptp_${Kind}_objects OBJECT ${PTP_MODULE_SOURCES} ${PTP_IA32_BACKEND_SOURCES})
  target_include_directories(ptp_${Kind}_objects PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(ptp_${Kind}_objects PRIVATE ${PTP_IMAGE_FLAGS})
  target_compile_definitions(ptp_${Kind}_objects PRIVATE PTP_MODULE_FILE_GUID="${PTP_MODULE_FILE_GUID}" ${ARGN})
  set(Whole ${Dir}/whole)
  add_custom_command(
    OUTPUT ${Whole}/PlatformTuningPei.obj ${Whole}/PlatformTuningPei.su
    COMMAND ${CMAKE_COMMAND} -E make_directory ${Whole}
    COMMAND ${PTP_LLVM_LINK} $<TARGET_OBJECTS:ptp_${Kind}_objects> -o ${Whole}/linked.bc
    COMMAND ${PTP_LLVM_OPT} -passes=internalize -internalize-public-api-list=PlatformTuningPeiEntryPoint,memset,memcpy
            ${Whole}/linked.bc -o ${Whole}/PlatformTuningPei.bc
    COMMAND ${CMAKE_CXX_COMPILER} --target=i686-pc-windows-msvc ${PTP_CODEGEN_FLAGS}
            -fstack-usage   # per-function stack usage, for the stack report
            -mllvm -inline-threshold=0
            -c ${Whole}/PlatformTuningPei.bc -o ${Whole}/PlatformTuningPei.obj
    DEPENDS ptp_${Kind}_objects $<TARGET_OBJECTS:ptp_${Kind}_objects>
    COMMAND_EXPAND_LISTS
    COMMENT "Optimising and compiling the whole ${Kind} module")
  add_custom_command(
    OUTPUT ${Dir}/PlatformTuningPei.efi ${Dir}/PlatformTuningPei.map
    COMMAND ${PTP_LLD_LINK} ${PTP_PE_LINK_FLAGS} /entry:PlatformTuningPeiEntryPoint
            /map:${Dir}/PlatformTuningPei.map /out:${Dir}/PlatformTuningPei.efi
            ${Whole}/PlatformTuningPei.obj
    DEPENDS ${Whole}/PlatformTuningPei.obj
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the ${Kind} PlatformTuningPei.efi")
  add_custom_target(ptp_${Kind}_image ALL DEPENDS ${Dir}/PlatformTuningPei.efi)
endfunction()

# RELEASE, the image firmware builds take by default, in build/ia32/; DEBUG, which reports the
# module's decisions as status codes, in build/ia32/debug/.
set(PTP_WHOLE_DIR ${CMAKE_BINARY_DIR}/whole)
set(PTP_IMAGE ${CMAKE_BINARY_DIR}/PlatformTuningPei.efi)
set(PTP_IMAGE_MAP ${CMAKE_BINARY_DIR}/PlatformTuningPei.map)
ptp_module_image(release ${CMAKE_BINARY_DIR} PTP_DEBUG_MESSAGES=0)
set(PTP_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
set(PTP_DEBUG_IMAGE ${PTP_DEBUG_DIR}/PlatformTuningPei.efi)
set(PTP_DEBUG_IMAGE_MAP ${PTP_DEBUG_DIR}/PlatformTuningPei.map)
ptp_module_image(debug ${PTP_DEBUG_DIR} PTP_DEBUG_MESSAGES=1)
# Each image's flash budget (.text and read-only data). The stack budget is cmake/stack_budget.txt's
# for both: the platform's temporary RAM does not grow with the DEBUG image, whose message buffer
# (200 bytes) lies below frames that are not on the deepest path.
set(PTP_RELEASE_FLASH_BUDGET 7680)
set(PTP_DEBUG_FLASH_BUDGET 16384)

# The harness that boots the image under the firmware's own PEI core.
include(${PROJECT_SOURCE_DIR}/realcore/realcore.cmake)

# The firmware package a platform build takes (scripts/make_package.py lays it out): the DEC and the
# binary INF written from their templates with the GUIDs the module is compiled with, the image, its
# dependency expression (TRUE, END) and the linker map a debugger needs (the image has no debug
# directory), the integration guide, the licence and SHA256SUMS. Each image is one --image row and gets
# an INF of its own (a platform build takes every PE32 row of an INF); a single row * serves every target.
set(PTP_PACKAGE ${CMAKE_BINARY_DIR}/package/PlatformTuningPkg)
set(PTP_PACKAGE_SOURCES
  ${PROJECT_SOURCE_DIR}/packaging/PlatformTuningPkg.dec.in ${PROJECT_SOURCE_DIR}/packaging/PlatformTuningPei.inf.in
  ${PROJECT_SOURCE_DIR}/packaging/INTEGRATION.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/module/platform/guids.h
  ${PROJECT_SOURCE_DIR}/scripts/make_package.py)
# The images: RELEASE's (PlatformTuningPei.inf) and DEBUG's (PlatformTuningPeiDebug.inf), which the
# guide's DSC and FDF lines take for DEBUG and for NOOPT, the target that builds a platform without
# optimisation for debugging.
set(PTP_PACKAGE_IMAGES --image RELEASE=${PTP_IMAGE},${PTP_IMAGE_MAP} --image DEBUG=${PTP_DEBUG_IMAGE},${PTP_DEBUG_IMAGE_MAP})
# The release archive: the ia32 preset writes it into build/.
set(PTP_ARCHIVE_DIR ${CMAKE_BINARY_DIR} CACHE PATH "Directory the release archive is written to")
set(PTP_ARCHIVE ${PTP_ARCHIVE_DIR}/PlatformTuningPkg-${PROJECT_VERSION}.zip)
add_custom_command(
  OUTPUT ${PTP_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PTP_ARCHIVE_DIR}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make_package.py ${PTP_PACKAGE}
          --archive ${PTP_ARCHIVE} --version ${PROJECT_VERSION} --guids ${PROJECT_SOURCE_DIR}/module/platform/guids.h
          --dec ${PROJECT_SOURCE_DIR}/packaging/PlatformTuningPkg.dec.in
          --inf ${PROJECT_SOURCE_DIR}/packaging/PlatformTuningPei.inf.in
          --guide ${PROJECT_SOURCE_DIR}/packaging/INTEGRATION.md --license ${PROJECT_SOURCE_DIR}/LICENSE
          ${PTP_PACKAGE_IMAGES}
  DEPENDS ${PTP_IMAGE} ${PTP_IMAGE_MAP} ${PTP_DEBUG_IMAGE} ${PTP_DEBUG_IMAGE_MAP} ${PTP_PACKAGE_SOURCES}
  COMMENT "Laying out the firmware package and its archive"
  VERBATIM)
add_custom_target(ptp_package ALL DEPENDS ${PTP_ARCHIVE})

# The image's structure and the module's freestanding dependencies are checked as tests.
find_program(PTP_LLVM_NM NAMES llvm-nm llvm-nm-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
enable_testing()
# Each image's structure, its freestanding dependencies, its stack and its flash: the stack and flash
# reports fail when their figure is over the image's budget, and the stack report also when it finds
# no path or its callback table no longer matches.
find_program(PTP_LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
get_filename_component(PTP_LLVM_DIR ${PTP_LLVM_OBJDUMP} DIRECTORY)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/stack_budget.txt PTP_RELEASE_STACK_BUDGET REGEX "^[0-9]+$" LIMIT_COUNT 1)
set(PTP_DEBUG_STACK_BUDGET ${PTP_RELEASE_STACK_BUDGET})
foreach(KIND IN ITEMS release debug)
  if(KIND STREQUAL "release")
    set(Dir ${CMAKE_BINARY_DIR})
  else()
    set(Dir ${PTP_DEBUG_DIR})
  endif()
  string(TOUPPER ${KIND} UPPER)
  add_test(NAME image.${KIND}.structure
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_image.py
                   ${Dir}/PlatformTuningPei.efi --map ${Dir}/PlatformTuningPei.map --entry PlatformTuningPeiEntryPoint)
  add_test(NAME image.${KIND}.seam_symbols
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_symbols.py --nm ${PTP_LLVM_NM}
                   --module "$<JOIN:$<TARGET_OBJECTS:ptp_${KIND}_objects>,;>"
                   --backend ${PTP_IA32_BACKEND_SOURCES})
  add_test(NAME image.${KIND}.stack_report
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/stack_report.py
                   --objects ${Dir}/whole --llvm ${PTP_LLVM_DIR}
                   --entry PlatformTuningPeiEntryPoint --budget ${PTP_${UPPER}_STACK_BUDGET})
  add_test(NAME image.${KIND}.flash_report
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/flash_report.py ${Dir}/PlatformTuningPei.efi
                   --map ${Dir}/PlatformTuningPei.map --budget ${PTP_${UPPER}_FLASH_BUDGET})
endforeach()
# RELEASE holds none of DEBUG's messages: no format text, no debug-message GUID, no message code.
add_test(NAME image.release_without_messages
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_messages.py
                 --release ${PTP_IMAGE} --release-map ${PTP_IMAGE_MAP}
                 --debug ${PTP_DEBUG_IMAGE} --debug-map ${PTP_DEBUG_IMAGE_MAP})
# The same sources give the same images, the module's and the real-core harness's: no time stamp, and a
# clean build of a copy of the sources at another path gives the same bytes (a few seconds).
add_test(NAME image.reproducible
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_reproducible.py
                 ${PTP_IMAGE} ${PTP_DEBUG_IMAGE} ${PTP_REALCORE_IMAGES}
                 --targets ptp_release_image ptp_debug_image ${PTP_REALCORE_TARGETS} --build ${CMAKE_BINARY_DIR}
                 --source ${PROJECT_SOURCE_DIR} --work ${CMAKE_BINARY_DIR}/reproduce
                 --cmake ${CMAKE_COMMAND} --generator ${CMAKE_GENERATOR})
# The package as an integrator unpacks it, and the guide's values against the module's declarations
# (ptp_declarations), the stack report and ptsim explore: the last two come from the sim build.
set(PTP_SIM_BUILD ${CMAKE_BINARY_DIR}/../sim)
set(PTP_PACKAGE_CHECK_ARGS ${PTP_ARCHIVE}
                 ${PTP_PACKAGE_IMAGES} --version ${PROJECT_VERSION}
                 --guids ${PROJECT_SOURCE_DIR}/pi/guids.h ${PROJECT_SOURCE_DIR}/module/platform/guids.h
                 --license ${PROJECT_SOURCE_DIR}/LICENSE
                 --declarations ${PTP_SIM_BUILD}/tools/declarations/ptp_declarations
                 --ptsim ${PTP_SIM_BUILD}/tools/ptsim/ptsim
                 --stack-report ${PROJECT_SOURCE_DIR}/scripts/stack_report.py --objects ${PTP_WHOLE_DIR}
                 --llvm ${PTP_LLVM_DIR} --root ${PROJECT_SOURCE_DIR})
add_test(NAME image.package
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_package.py ${PTP_PACKAGE_CHECK_ARGS})
# The checker itself, on copies of the package it must refuse.
add_test(NAME image.package_checker
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/tools/check_package_test.py ${PTP_PACKAGE_CHECK_ARGS})

# The checks above carry the label image (`ctest --preset ia32 -L image`); the real-core tests below
# carry realcore.
get_property(PTP_IMAGE_TESTS DIRECTORY PROPERTY TESTS)
list(FILTER PTP_IMAGE_TESTS INCLUDE REGEX "^image\\.")
set_tests_properties(${PTP_IMAGE_TESTS} PROPERTIES LABELS image)

# The image under the firmware's own PEI core, compared with ptsim.
include(${PROJECT_SOURCE_DIR}/tests/realcore/realcore_tests.cmake)
ptp_scratch_fixture()
ptp_scratch_tests()
