# SPDX-License-Identifier: BSD-2-Clause-Patent
# Tests labelled realcore: the image booted under the firmware's own PEI core (QEMU, ovmf-ia32) and
# compared with ptsim, scenario by scenario. They need the sim preset's realcore_pack (build/sim) as
# well as this preset's image and harness; `make test` and `make realcore` build both first. Without
# QEMU or the firmware package they fail, saying which Debian package to install.
set(PTP_REALCORE_RUNNER ${PROJECT_SOURCE_DIR}/scripts/realcore.py)

# Both firmware images (after memory, APRIORI) built once into the cache before the scenarios boot.
add_test(NAME realcore.images COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --prepare)
set_tests_properties(realcore.images PROPERTIES FIXTURES_SETUP realcore_images LABELS realcore)

# The firmware-volume tool: the round trip the firmware boots to its shell, and the formats it writes
# (two tests, so that they run side by side).
set(PTP_FWVOL_TEST ${PROJECT_SOURCE_DIR}/tests/realcore/fwvol_test.py)
add_test(NAME realcore.fwvol.round_trip COMMAND Python3::Interpreter ${PTP_FWVOL_TEST} Dependencies RoundTrip)
add_test(NAME realcore.fwvol.formats COMMAND Python3::Interpreter ${PTP_FWVOL_TEST} Dependencies AddedPeims Variables)
set_tests_properties(realcore.fwvol.round_trip realcore.fwvol.formats PROPERTIES LABELS realcore TIMEOUT 600)

# A firmware given with --firmware must hold the harness: the packaged firmware as it is does not, and
# the runner says so instead of booting it.
add_test(NAME realcore.firmware_without_harness
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare --firmware /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd
                 ${PROJECT_SOURCE_DIR}/scenarios/default.toml)
set_tests_properties(realcore.firmware_without_harness PROPERTIES LABELS realcore
                     PASS_REGULAR_EXPRESSION "has no RealcorePlatformPei, .*PlatformTuningPei.* in its PEI volume")

# Every shipped scenario the real core can run, and the variants that keep a scenario's point on the
# hardware QEMU presents (tests/realcore/).
file(GLOB PTP_SHIPPED_SCENARIOS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scenarios/*.toml)
file(GLOB PTP_REALCORE_VARIANTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/realcore/*.toml)
# The real core runs every shipped scenario.
foreach(Scenario ${PTP_SHIPPED_SCENARIOS} ${PTP_REALCORE_VARIANTS})
  get_filename_component(Name ${Scenario} NAME_WE)
  add_test(NAME realcore.compare.${Name} COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare ${Scenario})
  # A hang guard only: a boot takes about 2.5 s.
  set_tests_properties(realcore.compare.${Name} PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_images TIMEOUT 600)
endforeach()

# A scenario that asks for what the real core cannot present is refused with the reason, not booted.
add_test(NAME realcore.refused.chosen-hob-memory
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare ${PROJECT_SOURCE_DIR}/tests/realcore/refused/chosen-hob-memory.toml)
set_tests_properties(realcore.refused.chosen-hob-memory PROPERTIES LABELS realcore
                     PASS_REGULAR_EXPRESSION "cannot run on the real core: boot.hob_memory")

# The comparison is not blind: a byte of "Setup" that only the real core's variable store gets (six
# performance cores become five) must show as a difference in the strap command.
add_test(NAME realcore.planted_difference
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare --plant Setup:0xD1A=5
                 ${PROJECT_SOURCE_DIR}/scenarios/default.toml)
set_tests_properties(realcore.planted_difference PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_images TIMEOUT 600
                     PASS_REGULAR_EXPRESSION "boots\\[1\\]\\.pmc\\.commands: ptsim [^\n]*0x0010000C[^\n]*, real core [^\n]*0x0010000A")

# Nor blind to the hardware: a completion code of 1 in the harness's mailbox alone fails every strap
# read there, so the real core sends no strap command; a device ID planted in the real core's
# configuration space alone is not what ptsim was given.
add_test(NAME realcore.planted_mailbox
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare --plant mailbox:0x14=1
                 ${PROJECT_SOURCE_DIR}/scenarios/mailbox-straps.toml)
set_tests_properties(realcore.planted_mailbox PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_images TIMEOUT 600
                     PASS_REGULAR_EXPRESSION "boots\\[1\\]\\.pmc\\.commands: ptsim [^\n]*0x000410B1[^\n]*, real core \\[\\]")
# A mailbox that stays busy past the module's 1000 polls in the harness alone: the real core writes no
# mailbox command where ptsim writes three, and the mailbox commands are compared.
add_test(NAME realcore.planted_mailbox_busy
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare --plant mailbox:0x09=0x10
                 ${PROJECT_SOURCE_DIR}/scenarios/mailbox-straps.toml)
set_tests_properties(realcore.planted_mailbox_busy PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_images TIMEOUT 600
                     PASS_REGULAR_EXPRESSION "boots\\[1\\]\\.pmc\\.mailbox_commands: ptsim \\[\"0x0001011F\"[^\n]*, real core \\[\\]")
add_test(NAME realcore.planted_configuration
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare --plant config:0x02=0x41
                 ${PROJECT_SOURCE_DIR}/scenarios/default.toml)
set_tests_properties(realcore.planted_configuration PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_images TIMEOUT 600
                     PASS_REGULAR_EXPRESSION "host bridge device ID: the real core showed 0x4641, ptsim was given 0x4660")

# The harness's mailbox counts accesses, never host time: three runs of a slow, unstable mailbox, read
# from APRIORI and after memory, record the same log and mailbox bytes, however loaded the machine.
add_test(NAME realcore.deterministic_mailbox
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --compare --repeat 3
                 ${PROJECT_SOURCE_DIR}/tests/realcore/apriori-mailbox-straps.toml)
set_tests_properties(realcore.deterministic_mailbox PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_images TIMEOUT 600)

# The DEBUG image under the real core: its lines, as the status-code router hands them to the
# harness's handler, compared line for line with ptsim's DEBUG run, for the scenarios that take each
# kind of decision: the first boot and its strap reset, a warm strap reset, S3 resume, the service's
# status word, straps that cannot be read, straps read through the mailbox, and the variable and PCD
# PPIs without an interface (which only the lines tell: no "Setup" read).
add_test(NAME realcore.debug.images COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --image debug --prepare)
set_tests_properties(realcore.debug.images PROPERTIES FIXTURES_SETUP realcore_debug_images LABELS realcore)
foreach(Name default smt-off-warm s3-resume service-cold-reset unreadable-straps mailbox-straps ppis-without-interfaces)
  add_test(NAME realcore.debug.${Name}
           COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --image debug --compare ${PROJECT_SOURCE_DIR}/scenarios/${Name}.toml)
  set_tests_properties(realcore.debug.${Name} PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_debug_images TIMEOUT 600)
endforeach()
# The PMC's timing shows in the status the DEBUG module reports for its strap command: a stuck command
# and a slow one that fails, both waited out by the module on either platform.
foreach(Name pmc-stuck-command pmc-slow-command)
  add_test(NAME realcore.debug.${Name}
           COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --image debug --compare ${PROJECT_SOURCE_DIR}/tests/realcore/${Name}.toml)
  set_tests_properties(realcore.debug.${Name} PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_debug_images TIMEOUT 600)
endforeach()
# A line that differs is a difference: the planted "Setup" byte must show in the lines as well.
add_test(NAME realcore.debug.planted_difference
         COMMAND Python3::Interpreter ${PTP_REALCORE_RUNNER} --image debug --compare --plant Setup:0xD1A=5
                 ${PROJECT_SOURCE_DIR}/scenarios/default.toml)
set_tests_properties(realcore.debug.planted_difference PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_debug_images
                     TIMEOUT 600 PASS_REGULAR_EXPRESSION "boots\\[1\\]\\.messages\\[[0-9]+\\]")

# Explore's outcomes confirmed on the real core: the first order of each of the default scenario's six
# outcomes booted, and each must come to the outcome explored, none refused.
add_test(NAME realcore.explore.default
         COMMAND ${PTP_SIM_BUILD}/tools/ptsim/ptsim explore --realcore --jobs 3 ${PROJECT_SOURCE_DIR}/scenarios/default.toml)
set_tests_properties(realcore.explore.default PROPERTIES LABELS realcore FIXTURES_REQUIRED realcore_images TIMEOUT 600
                     PASS_REGULAR_EXPRESSION "\nreal core: [0-9]+ of [0-9]+ outcomes agree \\("
                     FAIL_REGULAR_EXPRESSION "real core: (refused|DIFFERS|failed)|outcomes agree, ")
