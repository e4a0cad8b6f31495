// Expectations: what a run is compared with ([expect] of a scenario file), and the facts they are read from.
#include "sim/platform/expect.h"
#include "sim/world/format.h"

#include <cstdio>

namespace sim {

namespace {

// As list elements: words in full, register bytes short.
std::string Hex32 (UINT32 V) { return HexText (V, 8); }
std::string HexShort (UINT32 V) { return HexText (V); }


// Joins the items as "[a, b]", an empty list giving "[]". Show has to return a std::string, since
// the separator in front of it is a plain character pointer. It may itself call ListOf, which
// gives nested lists.
template <typename T, typename F> std::string ListOf (const std::vector<T> &Items, F Show) {
  std::string Out = "[";
  for (size_t I = 0; I < Items.size (); ++I) Out += (I ? ", " : "") + Show (Items[I]);
  return Out + "]";
}
std::string Quoted (const std::string &S) { return "\"" + S + "\""; }
std::string Decimal (UINT32 V) { return std::to_string (V); }
std::string Bool (bool B) { return B ? "true" : "false"; }

// Finds the one number that stands for a call's argument, for CallLabel and CallMatches alike. An
// Index of zero or more wins, then the command of SendCommand, then a leading Selector or Domain
// field. Other calls have no argument.
std::optional<UINT32> CallArgument (const ServiceEvent &E) {
  if (E.Index >= 0) return UINT32 (E.Index);
  // The low 16 bits of the Command field count as the argument: a value of 0x50012 gives 0x12, so
  // the call is labelled "SendCommand 18".
  if (E.Call == "SendCommand") {
    for (const Field &F : E.Request)
      if (F.Name == "Command") return F.Value & 0xFFFF;
  }
  // The first request field alone is looked at; a Selector or Domain further on in the record does
  // not count as the argument.
  if (!E.Request.empty () && (E.Request[0].Name == "Selector" || E.Request[0].Name == "Domain")) {
    // Operations that take no argument of their own get a zero-filled record; naming them plain is clearer.
    if (E.Call == "RefreshDomains" || E.Call == "ProbeDomains" || E.Call == "GetStatus") return std::nullopt;
    return E.Request[0].Value;
  }
  return std::nullopt;
}

// Collects mismatches in the order of the checks and does not stop at the first, so one comparison
// reports everything that differs.
class Comparison {
 public:
  void Check (bool Same, const std::string &Key, const std::string &Expected, const std::string &Actual) {
    if (!Same) Found.push_back ({ Key, Expected, Actual });
  }
  std::vector<Mismatch> Found;
};

}  // namespace

const char *EndName (const BootResult &Boot) {
  switch (Boot.End) {
    case BootEnd::Completed: return "completed";
    case BootEnd::Reset: return "reset";
    case BootEnd::Fault: return "fault";
  }
  // Reached when End holds none of the listed values. The switch has no default label, so a
  // compiler that checks enum switches can point out an enumerator added later.
  return "unknown";
}

// Takes each installation of TUNING_READY_PPI as one run. Names are counted, not events: one
// InstallPpi event that lists the name twice adds two.
UINT32 CoordinatorRuns (const BootResult &Boot) {
  UINT32 Runs = 0;
  for (const PeiEvent &P : Boot.Events.Pei ("InstallPpi"))
    for (const std::string &Name : P.Ppis) Runs += Name == "TUNING_READY_PPI" ? 1 : 0;
  return Runs;
}

// Counts the notifications whose callback is OnTuningReady; get_if gives null for the other kinds
// of event, which are passed over.
UINT32 BringUps (const BootResult &Boot) {
  UINT32 Runs = 0;
  for (const Event &E : Boot.Events.Events ())
    if (const NotifyEvent *N = std::get_if<NotifyEvent> (&E.Data)) Runs += N->Callback == "OnTuningReady" ? 1 : 0;
  return Runs;
}

// An argument up to 255 is written in decimal, a larger one in hex. CallMatches compares parsed
// values, not this text.
std::string CallLabel (const ServiceEvent &E) {
  const std::optional<UINT32> Arg = CallArgument (E);
  return Arg ? E.Call + " " + (*Arg > 0xFF ? HexText (*Arg) : std::to_string (*Arg)) : E.Call;
}

// Without a space, find gives npos, substr takes the whole text, and the call matches whatever its
// argument. With one, "SendCommand 18" needs the argument 18; a call without an argument, or a
// number that does not parse, is no match.
bool CallMatches (const std::string &Expected, const ServiceEvent &E) {
  const size_t Space = Expected.find (' ');
  if (Expected.substr (0, Space) != E.Call) return false;
  if (Space == std::string::npos) return true;
  const std::optional<UINT64> Want = ParseNumber (Expected.substr (Space + 1));
  const std::optional<UINT32> Arg  = CallArgument (E);
  // Want stays 64 bits wide here, so an expected 0x100000012 is not cut down to match an argument
  // of 0x12.
  return Want && Arg && *Want == *Arg;
}

// An empty result means the run is as expected. Fields of X that are not set are skipped, but
// faults and convergence are checked regardless. Lists taken over the boots must agree in length
// and order; maps are checked just for the entries X names, and state without history comes from
// the last boot.
std::vector<Mismatch> CompareExpect (const ExpectSpec &X, const RunResult &Run) {
  Comparison C;
  for (const BootResult &B : Run.Boots)
    C.Check (B.End != BootEnd::Fault, "boot " + std::to_string (B.Index), "no fault", "fault: " + B.Fault);
  // Must return before Last is bound: back () on an empty vector is undefined.
  if (Run.Boots.empty ()) {
    C.Check (false, "boots", "at least one boot", "none");
    return C.Found;
  }
  const BootResult &Last = Run.Boots.back ();

  // Without a word on it, a scenario is expected to converge, as `ptsim run` expects.
  if (X.Converged) C.Check (*X.Converged == Run.Converged, "converged", Bool (*X.Converged), Bool (Run.Converged));
  else if (Run.Boots.empty () || Run.Boots.back ().End != BootEnd::Fault)   // a fault is reported as such above
    C.Check (Run.Converged, "converged", "true (the default)", Bool (Run.Converged));
  if (X.Boots) C.Check (*X.Boots == Run.Boots.size (), "boots", Decimal (*X.Boots), Decimal (UINT32 (Run.Boots.size ())));

  std::vector<std::string> Resets, Ends;
  std::vector<EFI_STATUS>  ResetStatuses;
  std::vector<UINT32>      Coordinator, BringUp, Commands, Mailbox, Reg1048, Reg1094;
  std::vector<std::array<UINT32, 5>> Pmc;
  std::vector<ServiceEvent>          Calls;
  // Ends, the two registers, coordinator runs and bring-ups get one entry per boot. Resets,
  // commands and calls are strung together without boot boundaries: boots with 2 and 1 service
  // commands give one list of 3.
  for (const BootResult &B : Run.Boots) {
    for (const ResetEvent &R : B.Events.All<ResetEvent> ()) {
      Resets.push_back (ResetTypeName (R.Type));
      ResetStatuses.push_back (R.Status);
    }
    Ends.push_back (EndName (B));
    Reg1048.push_back (B.State.Reg1048);
    Reg1094.push_back (B.State.Reg1094);
    Coordinator.push_back (CoordinatorRuns (B));
    BringUp.push_back (BringUps (B));
    for (const PmcCommandRecord &P : B.State.PmcCommands) Pmc.push_back ({ P.Word, P.Data[0], P.Data[1], P.Data[2], P.Data[3] });
    Commands.insert (Commands.end (), B.State.ServiceCommands.begin (), B.State.ServiceCommands.end ());
    Mailbox.insert (Mailbox.end (), B.State.MailboxCommands.begin (), B.State.MailboxCommands.end ());
    for (const ServiceEvent &E : B.Events.Service ()) Calls.push_back (E);
  }

  if (X.Resets) C.Check (*X.Resets == Resets, "resets", ListOf (*X.Resets, Quoted), ListOf (Resets, Quoted));
  if (X.ResetStatuses) C.Check (*X.ResetStatuses == ResetStatuses, "reset_statuses", ListOf (*X.ResetStatuses, StatusText), ListOf (ResetStatuses, StatusText));
  if (X.Ends) C.Check (*X.Ends == Ends, "ends", ListOf (*X.Ends, Quoted), ListOf (Ends, Quoted));
  if (X.CoordinatorRuns)
    C.Check (*X.CoordinatorRuns == Coordinator, "coordinator_runs", ListOf (*X.CoordinatorRuns, Decimal), ListOf (Coordinator, Decimal));
  if (X.BringUps) C.Check (*X.BringUps == BringUp, "bring_ups", ListOf (*X.BringUps, Decimal), ListOf (BringUp, Decimal));
  if (X.PmcCommands) {
    // One record becomes a list of its five words, so the whole reads "[[...], [...]]".
    auto Show = [] (const std::array<UINT32, 5> &P) {
      return ListOf (std::vector<UINT32> (P.begin (), P.end ()), Hex32);
    };
    C.Check (*X.PmcCommands == Pmc, "pmc_commands", ListOf (*X.PmcCommands, Show), ListOf (Pmc, Show));
  }
  if (X.ServiceCommands)
    C.Check (*X.ServiceCommands == Commands, "service_commands", ListOf (*X.ServiceCommands, Decimal), ListOf (Commands, Decimal));
  if (X.MailboxCommands)
    C.Check (*X.MailboxCommands == Mailbox, "mailbox_commands", ListOf (*X.MailboxCommands, Hex32), ListOf (Mailbox, Hex32));

  if (X.CoreThreadControl) {
    // After is empty when the last boot had no such word. An empty optional is unequal to a set
    // one, so a missing block is a mismatch, not a skipped check.
    const std::optional<UINT32> &After = Last.State.CoreThreadAfter;
    C.Check (After == X.CoreThreadControl, "core_thread_control", HexText (*X.CoreThreadControl, 8), After ? HexText (*After, 8) : "no policy block");
  }
  if (X.Pcds) {
    // Tokens the scenario does not name are left unchecked, whatever their value. A named token
    // that is absent fails even when FALSE was expected.
    for (const auto &[Token, Want] : *X.Pcds) {
      const auto It = Last.State.Pcds.find (Token);
      C.Check (It != Last.State.Pcds.end () && It->second == Want, "pcds." + HexText (Token), Bool (Want),
               It == Last.State.Pcds.end () ? "not set" : Bool (It->second));
    }
  }
  // The same rule for maps of numbers: an absent index fails, and the text tells a missing service
  // from a service that has no such entry.
  auto CompareMap = [&] (const std::optional<std::map<UINT32, UINT32>> &Want, const std::map<UINT32, UINT32> &Have, const char *Key) {
    if (!Want) return;
    for (const auto &[Index, Value] : *Want) {
      const auto It = Have.find (Index);
      C.Check (It != Have.end () && It->second == Value, std::string (Key) + "." + std::to_string (Index), Decimal (Value),
               It == Have.end () ? (Last.State.ServicePresent ? "none" : "no tuning service") : Decimal (It->second));
    }
  };
  CompareMap (X.Clocks, Last.State.Clocks, "clocks");
  CompareMap (X.Domains, Last.State.Domains, "domains");
  if (X.Ppis) C.Check (*X.Ppis == Last.State.Ppis, "ppis", ListOf (*X.Ppis, Quoted), ListOf (Last.State.Ppis, Quoted));
  if (X.Straps) {
    const std::vector<UINT32> Want (X.Straps->begin (), X.Straps->end ()), Have (Last.State.Straps.begin (), Last.State.Straps.end ());
    C.Check (Want == Have, "straps", ListOf (Want, Hex32), ListOf (Have, Hex32));
  }
  if (X.Reg1048) C.Check (*X.Reg1048 == Reg1048, "reg_1048", ListOf (*X.Reg1048, Hex32), ListOf (Reg1048, Hex32));
  if (X.Reg1094) C.Check (*X.Reg1094 == Reg1094, "reg_1094", ListOf (*X.Reg1094, HexShort), ListOf (Reg1094, HexShort));
  if (X.Blocks) {
    for (const auto &[Block, Words] : *X.Blocks) {
      const auto Changed = Last.State.BlockChanges.find (Block);
      for (const auto &[Offset, Word] : Words) {
        // Stays empty unless BlockChanges has this very block and offset. A word that was not
        // changed therefore fails, reported as "unchanged", even if the expected number is what
        // the block held from the start.
        std::optional<UINT32> Have;
        if (Changed != Last.State.BlockChanges.end ())
          if (const auto It = Changed->second.find (Offset); It != Changed->second.end ()) Have = It->second;
        C.Check (Have == Word, "blocks." + std::to_string (Block) + "." + HexText (Offset), Decimal (Word),
                 Have ? Decimal (*Have) : std::string ("unchanged"));
      }
    }
  }

  if (X.Calls) {
    // A subsequence: each expected call after the one matched before it.
    size_t At = 0, Matched = 0;
    // Takes the earliest match each time, which leaves the most calls for the rest. With calls A,
    // B, A, C and expected A, C: A matches at 0, the search goes on from 1, C matches at 3, and
    // Matched ends at 2.
    for (; Matched < X.Calls->size (); ++Matched) {
      while (At < Calls.size () && !CallMatches ((*X.Calls)[Matched], Calls[At])) ++At;
      if (At == Calls.size ()) break;
      // Steps past the matched call, so one call cannot serve two entries: expecting A twice needs
      // two calls of A.
      ++At;
    }
    // Matched is now the index of the first entry not found; the text names it and the entry it
    // should have followed.
    if (Matched < X.Calls->size ()) {
      std::string Actual = "no " + Quoted ((*X.Calls)[Matched]);
      Actual += Matched == 0 ? " among the " + std::to_string (Calls.size ()) + " service calls"
                             : " after " + Quoted ((*X.Calls)[Matched - 1]) + " (matched " + std::to_string (Matched) + " of " +
                                   std::to_string (X.Calls->size ()) + ")";
      C.Check (false, "calls", ListOf (*X.Calls, Quoted), Actual);
    }
  }
  if (X.NotCalls) {
    for (const std::string &Name : *X.NotCalls) {
      size_t Times = 0;
      // Counts over the calls of every boot. A plain name forbids the call with any argument, a
      // name with a number just that one.
      for (const ServiceEvent &E : Calls) Times += CallMatches (Name, E) ? 1 : 0;
      C.Check (Times == 0, "not_calls", "no " + Quoted (Name), std::to_string (Times) + " calls");
    }
  }
  return C.Found;
}

}  // namespace sim
