// SPDX-License-Identifier: BSD-2-Clause-Patent
// The ptsim commands, apart from the command line that selects them, so that tests can run them.
#pragma once

#include <csignal>
#include <iosfwd>
#include <string>
#include <vector>

#include "pi/base.h"
#include "sim/explore/explore.h"
#include "sim/boot/module_builds.h"

namespace ptsim {

/// Exit statuses: 0 converged (or all as expected), 1 a mismatch or an internal failure, 2 bad input,
/// 3 not converged within the limit.
inline constexpr int EXIT_OK = 0, EXIT_CONVERGED = 0, EXIT_MISMATCH = 1, EXIT_BAD_INPUT = 2, EXIT_NOT_CONVERGED = 3;

/// The build of the module a command boots: "release" (the default) or "debug", whose messages the
/// boot's report shows.
sim::ModuleBuild ModuleBuildNamed (const std::string &Name);

struct RunArgs {
  std::string File;
  std::string Format  = "text";  // text | json | mermaid
  UINT32      Boots   = 4;
  bool        Verbose = false;
  bool        Summary = false;      // text: each boot's summary and the verdict, not the boots' events
  bool        Quiet   = false;      // nothing on the standard output: the exit status says it
  std::string Image   = "release";  // release | debug
};
int Run (const RunArgs &A, std::ostream &Out, std::ostream &Err);

struct CheckArgs {
  std::vector<std::string> Files;
  UINT32                   Boots  = 4;
  std::string              Format = "text";     // text | junit (a JUnit XML report, for CI systems) | json
  std::string              Image  = "release";  // release | debug
};
int Check (const CheckArgs &A, std::ostream &Out, std::ostream &Err);

/// Numbers as written on the command line: decimal or 0x hex.
struct SkuArgs {
  std::string Signature, DeviceId, PowerUnit, PackagePower, PlatformKind = "0";
  std::string Format = "text";  // text | json
};
int Sku (const SkuArgs &A, std::ostream &Out, std::ostream &Err);

struct ExploreArgs {
  std::string              File;
  std::string              Format    = "text";  // text | json
  UINT32                   Boots     = sim::ExploreOptions {}.MaxBoots;
  UINT64                   MaxOrders = sim::ExploreOptions {}.MaxOrders;
  UINT64                   MaxStates = sim::ExploreOptions {}.MaxStates;
  bool                     Enumerate = false;  // boot every order rather than count over the distinct states
  UINT64                   Seed      = sim::ExploreOptions {}.Seed;  // of the sample drawn beyond MaxOrders
  UINT32                   Jobs      = sim::ExploreOptions {}.Jobs;
  bool                     Progress  = false;  // progress on Err even when it is not a terminal
  std::vector<std::string> FailOn;             // ExploreFailKinds: such an outcome makes the exit status 3
  bool                     RealCore = false;   // boot each outcome's first order under the real PEI core too
};
/// The kinds of outcome --fail-on names.
std::vector<std::string> ExploreFailKinds ();
/// Set by an interrupt: explore stops and prints what it has, marked partial.
extern volatile std::sig_atomic_t ExploreInterrupted;
inline constexpr int              EXIT_INTERRUPTED = 130;
int                               Explore (const ExploreArgs &A, std::ostream &Out, std::ostream &Err);

struct ShowArgs {
  std::string File;
  std::string Format = "toml";  // toml | json
};
/// The scenario of a file as a file that sets every key, the defaults filled in.
int Show (const ShowArgs &A, std::ostream &Out, std::ostream &Err);

struct KeysArgs {
  std::string Format = "text";  // text | markdown (the format reference's table) | json
};
/// Every key a scenario file may set: its value, default and meaning.
int Keys (const KeysArgs &A, std::ostream &Out, std::ostream &Err);

struct InitArgs {
  std::string Platform = "desktop";
  std::string File;  // empty or "-": the standard output
};
/// A commented example scenario for a platform; an existing file is never replaced, and the file
/// appears whole or not at all (written beside it, then renamed). A file that cannot be written
/// returns EXIT_MISMATCH, saying why.
int                      Init (const InitArgs &A, std::ostream &Out, std::ostream &Err);
std::vector<std::string> InitPlatforms ();

}  // namespace ptsim
