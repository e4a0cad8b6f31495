# SPDX-License-Identifier: BSD-2-Clause-Patent
# Host build for i686 with clang, for the libFuzzer targets.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
include(${CMAKE_CURRENT_LIST_DIR}/i686-linux.cmake)
