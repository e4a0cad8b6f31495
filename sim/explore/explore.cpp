// SPDX-License-Identifier: BSD-2-Clause-Patent
// Exploring arrival orders: a scenario booted with every order of its dispatch list (or a uniform
// sample of them), outcomes grouped.
#include "sim/explore/explore.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "sim/explore/state_key.h"
#include "sim/scenario/expect.h"

namespace sim {

namespace {

constexpr UINT64 MAX = std::numeric_limits<UINT64>::max ();

/// How many distinct orders a list has. A plain record rather than an optional: an empty optional's
/// value bytes are never written, and the compiler may read them beside the flag that guards them.
struct ORDER_COUNT {
  UINT64 Count = MAX;    ///< n! / (k1! k2! ...) for the multiset of entries, when Exact
  bool   Exact = false;  ///< false when the count does not fit 64 bits
};

ORDER_COUNT DistinctOrders (std::vector<std::string> Entries) {
  std::sort (Entries.begin (), Entries.end ());
  // Built as a product of binomials C(n, k), each exact: C(n, k) = C(n, k-1) * (n-k+1) / k.
  UINT64 Total = 1, Placed = 0;
  for (size_t I = 0; I < Entries.size ();) {
    size_t Same = 1;
    while (I + Same < Entries.size () && Entries[I + Same] == Entries[I]) ++Same;
    UINT64 Choose = 1;
    for (UINT64 K = 1; K <= Same; ++K) {
      const UINT64 N = Placed + K;
      if (Choose > MAX / N) return {};
      Choose = Choose * N / K;
    }
    if (Total > MAX / Choose) return {};
    Total *= Choose;
    Placed += Same;
    I += Same;
  }
  return { Total, true };
}

std::string EndOf (const BootResult &B) {
  if (B.End == BootEnd::Reset) return ResetTypeName (B.ResetType);
  return EndName (B);
}

/// A number below N, every one equally likely.
UINT64 Below (std::mt19937_64 &Random, UINT64 N) {
  const UINT64 Limit = MAX - MAX % N;
  UINT64       X;
  do X = Random ();
  while (X >= Limit);
  return X % N;
}

/// What is to run: the sorted distinct entries, and either every order of them (enumerated
/// lexicographically from First) or a sample.
struct PLAN {
  std::vector<std::string>        Names;    // sorted, distinct
  std::vector<DispatchEntry>      Entries;  // the entry each name writes
  std::vector<UINT8>              First;    // the first order, as indices into Names
  std::vector<std::vector<UINT8>> Samples;  // when sampled
  UINT64                          Count   = 0;
  bool                            Sampled = false;
};

PLAN MakePlan (const std::vector<std::string> &Permuted, ORDER_COUNT Total, UINT64 MaxOrders, UINT64 Seed) {
  PLAN P;
  P.Names = Permuted;
  std::sort (P.Names.begin (), P.Names.end ());
  P.Names.erase (std::unique (P.Names.begin (), P.Names.end ()), P.Names.end ());
  for (const std::string &Name : P.Names) P.Entries.push_back (DispatchEntry (Name));
  for (const std::string &E : Permuted)
    P.First.push_back (UINT8 (std::lower_bound (P.Names.begin (), P.Names.end (), E) - P.Names.begin ()));
  std::sort (P.First.begin (), P.First.end ());
  if (Total.Exact && Total.Count <= MaxOrders) {
    P.Count = Total.Count;
    return P;
  }
  P.Sampled = true;
  P.Count   = MaxOrders;
  std::mt19937_64 Random (Seed);
  if (Total.Exact && Total.Count / 2 <= MaxOrders) {
    // Most of the orders are wanted: selection sampling over the enumeration keeps each with the chance
    // of the places left over the orders left, which draws every subset of MaxOrders alike.
    std::vector<UINT8> O    = P.First;
    UINT64             Seen = 0;
    do {
      if (Below (Random, Total.Count - Seen) < MaxOrders - P.Samples.size ()) P.Samples.push_back (O);
      ++Seen;
    } while (P.Samples.size () < MaxOrders && std::next_permutation (O.begin (), O.end ()));
    return P;
  }
  // Few of many: shuffles of the multiset give every distinct order alike; repeats are drawn again.
  std::set<std::vector<UINT8>> Drawn;
  while (P.Samples.size () < MaxOrders) {
    std::vector<UINT8> O = P.First;
    for (size_t I = O.size (); I > 1; --I) std::swap (O[I - 1], O[Below (Random, I)]);
    if (Drawn.insert (O).second) P.Samples.push_back (std::move (O));
  }
  return P;
}

/// Visits the orders of the plan that job Job of Jobs owns: every Jobs-th, from the Job-th.
template <typename VISIT>
void ForEachOrder (const PLAN &P, UINT32 Job, UINT32 Jobs, const volatile std::sig_atomic_t *Stop, VISIT &&Visit) {
  if (P.Sampled) {
    for (UINT64 I = Job; I < P.Count; I += Jobs) {
      if (Stop != nullptr && *Stop) return;
      Visit (I, P.Samples[I]);
    }
    return;
  }
  std::vector<UINT8> O = P.First;
  UINT64             I = 0;
  do {
    if (I % Jobs == Job) {
      if (Stop != nullptr && *Stop) return;
      Visit (I, O);
    }
  } while (++I < P.Count && std::next_permutation (O.begin (), O.end ()));
}

struct ORDER_RESULT {
  UINT64                Index = 0;
  std::vector<UINT8>    Order;
  OutcomeKey            Key;
  std::string           Fault;
  std::vector<Mismatch> Broken;  // of the scenario's [expect]
};

ORDER_RESULT RunOrder (const Scenario &S, const std::vector<size_t> &Slots, const PLAN &P, UINT64 Index,
                       const std::vector<UINT8> &Order, UINT32 MaxBoots) {
  Scenario Variant = S;
  for (size_t I = 0; I < Slots.size (); ++I) Variant.Boot.Dispatch[Slots[I]] = P.Entries[Order[I]];
  const RunResult Run = sim::Run (Variant, MaxBoots);
  ORDER_RESULT    R { Index, Order, OutcomeOf (Variant, Run), {} };
  for (const BootResult &B : Run.Boots)
    if (B.End == BootEnd::Fault && R.Fault.empty ()) R.Fault = B.Fault;
  R.Broken = CompareExpect (Variant.Expect, Run);
  return R;
}

// ---- A worker process's results, one line per order ---------------------------------------------

template <typename T> std::string Numbers (const std::vector<T> &V) {
  std::string Out;
  for (T X : V) Out += (Out.empty () ? "" : ",") + std::to_string (X);
  return Out;
}

// Texts in a result line: the separators of the line and of its lists never occur in them.
constexpr char FIELD = '\t', MISMATCH = '\x1e', PART = '\x1f';

std::string Clean (std::string Text) {
  for (char &C : Text)
    if (C == '\n' || C == FIELD || C == MISMATCH || C == PART) C = ' ';
  return Text;
}

std::string Serialise (const ORDER_RESULT &R) {
  std::string Ends;
  for (const std::string &E : R.Key.Ends) Ends += (Ends.empty () ? "" : ",") + E;
  std::string Broken;
  for (const Mismatch &M : R.Broken)
    Broken += (Broken.empty () ? "" : std::string (1, MISMATCH)) + Clean (M.Key) + PART + Clean (M.Expected) + PART +
              Clean (M.Actual);
  return std::to_string (R.Index) + "\t" + Numbers (R.Order) + "\t" + Numbers (R.Key.CoordinatorRuns) + "\t" +
         Numbers (R.Key.BringUps) + "\t" + Ends + "\t" + (R.Key.Converged ? "1" : "0") + "\t" +
         std::to_string (R.Key.Word0) + "\t" + Clean (R.Fault) + "\t" + (R.Key.Enforced ? "1" : "0") + "\t" +
         Clean (R.Key.Verdict) + "\t" + Broken + "\n";
}

std::vector<std::string> Split (const std::string &Text, char By) {
  std::vector<std::string> Out;
  std::stringstream        In (Text);
  std::string              Part;
  while (std::getline (In, Part, By)) Out.push_back (Part);
  if (!Text.empty () && Text.back () == By) Out.push_back ("");
  return Out;
}

template <typename T> std::vector<T> ParseNumbers (const std::string &Text) {
  std::vector<T> Out;
  for (const std::string &P : Split (Text, ',')) Out.push_back (T (std::stoull (P)));
  return Out;
}

ORDER_RESULT Deserialise (const std::string &Line) {
  std::vector<std::string> F = Split (Line, FIELD);
  F.resize (11);
  ORDER_RESULT R;
  R.Index               = std::stoull (F[0]);
  R.Order               = ParseNumbers<UINT8> (F[1]);
  R.Key.CoordinatorRuns = ParseNumbers<UINT32> (F[2]);
  R.Key.BringUps        = ParseNumbers<UINT32> (F[3]);
  R.Key.Ends            = F[4].empty () ? std::vector<std::string> {} : Split (F[4], ',');
  R.Key.Converged       = F[5] == "1";
  R.Key.Word0           = UINT32 (std::stoul (F[6]));
  R.Fault               = F[7];
  R.Key.Enforced        = F[8] == "1";
  R.Key.Verdict         = F[9];
  if (!F[10].empty ())
    for (const std::string &M : Split (F[10], MISMATCH)) {
      std::vector<std::string> P = Split (M, PART);
      P.resize (3);
      R.Broken.push_back ({ P[0], P[1], P[2] });
    }
  return R;
}

/// The outcomes so far, each with its first order: the lowest index, whatever order results came in.
class Aggregate {
 public:
  Aggregate (const Scenario &S, const std::vector<size_t> &Slots, const PLAN &P)
      : S (S), Slots (Slots), P (P), Finder (P.Names, P.First) {}
  /// Counts the order's result Orders times: the order and those that share its every state. Returns
  /// the outcome's index among those added.
  size_t Add (const ORDER_RESULT &R, UINT64 Orders = 1) {
    auto [It, New] = Index.try_emplace (R.Key, Out.size ());
    if (New) Out.push_back ({ R.Key, 0, {}, {}, MAX });
    Finder.Add (R.Order, It->second, R.Index);
    Outcome &O = Out[It->second];
    O.Orders += Orders;
    if (R.Index < O.FirstIndex) {
      O.FirstIndex = R.Index;
      O.Fault      = R.Fault;
      O.FirstOrder = OrderOf (R);
    }
    // Each expectation broken counts the order once, however many of its entries the order broke.
    Broken += R.Broken.empty () ? 0 : Orders;
    std::vector<std::string> Counted;
    for (const Mismatch &M : R.Broken) {
      if (std::find (Counted.begin (), Counted.end (), M.Key) != Counted.end ()) continue;
      Counted.push_back (M.Key);
      auto [B, First] = BreakIndex.try_emplace (M.Key, Breaks.size ());
      if (First) Breaks.push_back ({ M.Key, 0, {}, {}, MAX });
      ExpectBreak &X = Breaks[B->second];
      X.Orders += Orders;
      if (R.Index < X.FirstIndex) {
        X.FirstIndex = R.Index;
        X.First      = M;
        X.FirstOrder = OrderOf (R);
      }
    }
    return It->second;
  }
  /// What finds the arrivals that decide each outcome; the merged search gives it its states.
  DecisionFinder      &Decisions () { return Finder; }
  std::vector<Outcome> Sorted () const {
    std::vector<Outcome> Sorted = Out;
    std::vector<UINT64>  Orders;
    for (const Outcome &O : Out) Orders.push_back (O.Orders);
    const std::vector<Decision> Decisions = Finder.Decide (Orders);
    for (size_t I = 0; I < Decisions.size () && I < Sorted.size (); ++I) Sorted[I].Decided = Decisions[I];
    std::sort (Sorted.begin (), Sorted.end (), [] (const Outcome &A, const Outcome &B) {
      if (A.Troubled () != B.Troubled ()) return A.Troubled ();
      if (A.Key.Enforced != B.Key.Enforced) return B.Key.Enforced;
      if (A.Orders != B.Orders) return A.Orders > B.Orders;
      return A.FirstIndex < B.FirstIndex;
    });
    return Sorted;
  }
  UINT64                   BrokenOrders () const { return Broken; }
  std::vector<ExpectBreak> SortedBreaks () const {
    std::vector<ExpectBreak> Sorted = Breaks;
    std::sort (Sorted.begin (), Sorted.end (), [] (const ExpectBreak &A, const ExpectBreak &B) {
      return A.FirstIndex != B.FirstIndex ? A.FirstIndex < B.FirstIndex : A.Key < B.Key;
    });
    return Sorted;
  }

 private:
  std::vector<std::string> OrderOf (const ORDER_RESULT &R) const {
    std::vector<std::string> Order = DispatchTexts (S.Boot.Dispatch);
    for (size_t I = 0; I < Slots.size (); ++I) Order[Slots[I]] = P.Names[R.Order[I]];
    return Order;
  }

  const Scenario               &S;
  const std::vector<size_t>    &Slots;
  const PLAN                   &P;
  std::map<OutcomeKey, size_t>  Index;
  std::vector<Outcome>          Out;
  UINT64                        Broken = 0;
  std::map<std::string, size_t> BreakIndex;
  std::vector<ExpectBreak>      Breaks;
  DecisionFinder                Finder;
};

/// Runs the plan in Jobs worker processes, each writing its results to a pipe; the results are
/// gathered as they come. Returns how many orders ran.
UINT64 RunInWorkers (const Scenario &S, const std::vector<size_t> &Slots, const PLAN &P, const ExploreOptions &Options,
                     Aggregate &Results) {
  struct WORKER {
    pid_t       Pid;
    int         Fd;
    std::string Pending;
  };
  std::vector<WORKER> Workers;
  for (UINT32 Job = 0; Job < Options.Jobs; ++Job) {
    int Pipe[2];
    if (pipe (Pipe) != 0) throw std::runtime_error ("explore: no pipe for a worker");
    const pid_t Pid = fork ();
    if (Pid < 0) throw std::runtime_error ("explore: no worker process");
    if (Pid == 0) {
      // The worker: its orders, one line each, then out without running the parent's exit handlers.
      // Whatever goes wrong in it ends the worker with a failing status, which the parent reports.
      std::signal (SIGINT, SIG_IGN);
      close (Pipe[0]);
      try {
        ForEachOrder (P, Job, Options.Jobs, nullptr, [&] (UINT64 I, const std::vector<UINT8> &O) {
          const std::string Line = Serialise (RunOrder (S, Slots, P, I, O, Options.MaxBoots));
          for (size_t Done = 0; Done < Line.size ();) {
            const ssize_t N = write (Pipe[1], Line.data () + Done, Line.size () - Done);
            if (N <= 0) _exit (1);
            Done += size_t (N);
          }
        });
      } catch (const std::exception &E) {
        std::fprintf (stderr, "explore: worker %u: %s\n", Job, E.what ());
        _exit (1);
      }
      _exit (0);
    }
    close (Pipe[1]);
    Workers.push_back ({ Pid, Pipe[0], {} });
  }

  UINT64 Done = 0;
  size_t Open = Workers.size ();
  while (Open > 0 && !(Options.Stop != nullptr && *Options.Stop)) {
    std::vector<pollfd> Fds;
    for (const WORKER &W : Workers)
      if (W.Fd >= 0) Fds.push_back ({ W.Fd, POLLIN, 0 });
    if (poll (Fds.data (), Fds.size (), 200) < 0 && errno != EINTR) break;
    for (const pollfd &F : Fds) {
      if ((F.revents & (POLLIN | POLLHUP)) == 0) continue;
      WORKER &W = *std::find_if (Workers.begin (), Workers.end (), [&] (const WORKER &X) { return X.Fd == F.fd; });
      char    Buffer[4096];
      const ssize_t N = read (W.Fd, Buffer, sizeof Buffer);
      if (N <= 0) {
        close (W.Fd);
        W.Fd = -1;
        --Open;
        continue;
      }
      W.Pending.append (Buffer, size_t (N));
      for (size_t End; (End = W.Pending.find ('\n')) != std::string::npos; W.Pending.erase (0, End + 1)) {
        Results.Add (Deserialise (W.Pending.substr (0, End)));
        ++Done;
        if (Options.Progress) Options.Progress (Done, P.Count);
      }
    }
  }
  // Only a stop leaves orders unrun: a worker that ended otherwise than with all its orders sent is a
  // failure of the explore, not a partial result.
  const bool Stopped = Options.Stop != nullptr && *Options.Stop;
  bool       Failed  = false;
  for (WORKER &W : Workers) {
    if (W.Fd >= 0) {
      kill (W.Pid, SIGTERM);
      close (W.Fd);
    }
    int Status = 0;
    waitpid (W.Pid, &Status, 0);
    if (!Stopped && !(WIFEXITED (Status) && WEXITSTATUS (Status) == 0)) Failed = true;
  }
  if (Failed || (!Stopped && Done != P.Count)) throw std::runtime_error ("explore: a worker process failed");
  return Done;
}

// ---- Exploring the distinct states instead of the orders ----------------------------------------
//
// After the same arrivals, two orders that bring every boot of the run to the same whole state (the
// merge key, state_key.h) have the same futures: they are explored once, counted together, and
// represented by the first of them in exploration order. A level of the search holds the states after
// k arrivals; each is expanded by every arrival left. No state is copied: each expansion boots the
// representative order's first k + 1 arrivals again, from the start.
//
// Every boot of a run takes the same order, so the boots of a run advance side by side over it: one
// boot per start (the boot's index and the straps in force) that the run can reach. The starts are
// found as the search goes: a boot that resets into a start not yet known restarts the search with it.

/// Where a boot begins: its index in the run and the straps in force.
struct START {
  UINT32                Index = 0;
  std::array<UINT32, 3> Straps {};
  auto                  operator<=> (const START &) const = default;
};

/// A merge key as the search keeps it: 128 bits of it, two hash chains over its bytes. Two distinct
/// keys of the millions a search meets share a digest with a chance far below one in 10^20.
struct DIGEST {
  UINT64 A = 0, B = 0;
};

DIGEST Digest (const std::string &Key) {
  const auto Mix = [] (UINT64 X) {
    X ^= X >> 33;
    X *= 0xFF51AFD7ED558CCDull;
    X ^= X >> 33;
    X *= 0xC4CEB9FE1A85EC53ull;
    return X ^ (X >> 33);
  };
  DIGEST D { 0x9E3779B97F4A7C15ull ^ Key.size (), 0xC2B2AE3D27D4EB4Full + Key.size () };
  for (size_t I = 0; I < Key.size (); I += 8) {
    UINT64 W = 0;
    std::memcpy (&W, Key.data () + I, std::min<size_t> (8, Key.size () - I));
    D.A = Mix (D.A ^ W) + I;
    D.B = Mix (D.B + W * 0x9E3779B97F4A7C15ull) ^ (D.B << 29 | D.B >> 35);
  }
  return { Mix (D.A ^ D.B), Mix (D.B + D.A) };
}

/// A boot of one start advanced over the first arrivals of an order.
struct BOOT {
  bool                  Relevant = false;  // the run can still reach this start with this prefix
  bool                  Ended    = false;
  bool                  Again    = false;  // ended by a reset into the next boot
  std::array<UINT32, 3> Next {};           // the straps the next boot has, when Again
  DIGEST                Key;               // of the merge key, with how the boot ended
};

struct NODE {
  UINT64             Orders = 0;
  std::vector<UINT8> Prefix;  // the first of the orders that come here, as indices into the names
  std::vector<BOOT>  Boots;   // per start
};

/// The number of distinct orders of a multiset given by its counts.
UINT64 Arrangements (const std::vector<UINT32> &Counts) {
  UINT64 Total = 1, Placed = 0;
  for (UINT32 Same : Counts) {
    UINT64 Choose = 1;
    for (UINT64 K = 1; K <= Same; ++K) Choose = Choose * (Placed + K) / K;
    Total *= Choose;
    Placed += Same;
  }
  return Total;
}

/// The index of an order among all the distinct orders of its entries, enumerated lexicographically.
UINT64 OrderIndex (const std::vector<UINT8> &Order, std::vector<UINT32> Counts) {
  UINT64 Index = 0;
  for (UINT8 At : Order) {
    for (UINT8 Smaller = 0; Smaller < At; ++Smaller) {
      if (Counts[Smaller] == 0) continue;
      --Counts[Smaller];
      Index += Arrangements (Counts);
      ++Counts[Smaller];
    }
    --Counts[At];
  }
  return Index;
}

class Merged {
 public:
  Merged (const Scenario &S, const std::vector<size_t> &Slots, const PLAN &P, const ExploreOptions &Options)
      : S (S), Slots (Slots), P (P), Options (Options) {
    for (UINT8 I : P.First) {
      if (Counts.size () <= I) Counts.resize (I + 1, 0);
      ++Counts[I];
    }
    Starts.push_back ({ 0, S.Machine.Pmc.Straps });
  }

  /// Explores until the starts found are all the run reaches; false when stopped or over the states' bound.
  bool Run (Aggregate &Results, UINT64 &States, UINT64 &Orders) {
    for (;;) {
      States = 0;
      Results.Decisions ().ForgetTransitions ();
      std::optional<START> Missing;
      std::vector<NODE>    Level (1);
      Level[0].Orders = 1;
      Level[0].Boots  = Advance ({}, nullptr, Missing);
      for (size_t K = 0; K < P.First.size () && !Missing; ++K) {
        std::unordered_map<std::string, size_t> Index;
        std::vector<NODE>                       Next;
        for (const NODE &N : Level) {
          std::vector<UINT32> Left = Counts;
          for (UINT8 A : N.Prefix) --Left[A];
          for (UINT8 A = 0; A < Left.size () && !Missing; ++A) {
            if (Left[A] == 0) continue;
            if (Options.Stop != nullptr && *Options.Stop) return false;
            std::vector<UINT8> Prefix = N.Prefix;
            Prefix.push_back (A);
            std::vector<BOOT> Boots = Advance (Prefix, &N.Boots, Missing);
            // Which arrivals are left is part of the key: the prefix's counts.
            std::string Key;
            for (UINT8 L = 0; L < Left.size (); ++L) Key += char (Left[L] - (L == A ? 1 : 0));
            for (const BOOT &B : Boots) {
              Key += B.Relevant ? (B.Ended ? 'E' : 'R') : '-';
              Key.append (reinterpret_cast<const char *> (&B.Key), sizeof B.Key);
            }
            auto [It, New] = Index.try_emplace (std::move (Key), Next.size ());
            Results.Decisions ().AddTransition (K, size_t (&N - Level.data ()), It->second, N.Prefix, A);
            if (New) {
              Next.push_back ({ 0, std::move (Prefix), std::move (Boots) });
            } else if (Prefix < Next[It->second].Prefix) {
              Next[It->second].Prefix = std::move (Prefix);
            }
            Next[It->second].Orders += N.Orders;
          }
        }
        States += Next.size ();
        if (Options.Levels) Options.Levels (K + 1, P.First.size (), States);
        if (States > Options.MaxStates) return false;
        Level = std::move (Next);
      }
      if (Missing) {
        Starts.insert (std::upper_bound (Starts.begin (), Starts.end (), *Missing), *Missing);
        continue;
      }
      // Each final state is judged by booting its first order as a run: every order counted with it
      // boots alike.
      Orders = 0;
      for (const NODE &N : Level) {
        const size_t Outcome =
            Results.Add (RunOrder (S, Slots, P, OrderIndex (N.Prefix, Counts), N.Prefix, Options.MaxBoots), N.Orders);
        Results.Decisions ().AddFinal (size_t (&N - Level.data ()), Outcome);
        Orders += N.Orders;
      }
      return true;
    }
  }

  size_t StartCount () const { return Starts.size (); }

 private:
  /// The boots of every start over Prefix, from those over its parent (empty at the root). A start
  /// the run reaches that is not yet known is left in Missing.
  std::vector<BOOT> Advance (const std::vector<UINT8> &Prefix, const std::vector<BOOT> *Parent,
                             std::optional<START> &Missing) {
    std::vector<BOOT> Out (Starts.size ());
    // The chain of the run so far: the boot it is in, or none past its last.
    std::optional<START> Reached = Starts[0];
    bool                 Open    = false;  // a boot of the chain has not ended: every later start may come
    for (size_t I = 0; I < Starts.size (); ++I) {
      const START &St = Starts[I];
      BOOT        &B  = Out[I];
      B.Relevant      = (Open && St.Index > Reached->Index) || (!Open && Reached && St == *Reached);
      if (!B.Relevant) continue;
      if (Parent != nullptr && (*Parent)[I].Ended) B = (*Parent)[I];
      else B = Boot (St, Prefix);
      if (Open) continue;
      // The start the chain goes on to.
      if (!B.Ended) {
        Open = true;
      } else if (B.Again && St.Index + 1 < Options.MaxBoots) {
        const START Then { St.Index + 1, B.Next };
        if (!std::binary_search (Starts.begin (), Starts.end (), Then)) Missing = Then;
        Reached = Then;
      } else {
        Reached.reset ();
      }
    }
    return Out;
  }

  /// One boot from a start over the first arrivals of an order, with the entries that keep their
  /// places before the next arrival (or after the last one, to the end of the list).
  BOOT Boot (const START &St, const std::vector<UINT8> &Prefix) {
    BOOT B;
    B.Relevant = true;
    sim::Platform Pl (S, St.Index, St.Straps);
    const size_t  Until = Prefix.size () < Slots.size () ? Slots[Prefix.size ()] : S.Boot.Dispatch.size ();
    std::string   End;
    BootResult    R;
    try {
      for (size_t I = 0, Slot = 0; I < Until; ++I)
        Pl.Step (Slot < Slots.size () && Slots[Slot] == I ? P.Entries[Prefix[Slot++]] : S.Boot.Dispatch[I]);
      if (Until == S.Boot.Dispatch.size ()) {
        B.Ended = true;
        End     = "completed";
      }
    } catch (const PlatformReset &Reset) {
      R.State = Pl.Snapshot ();
      B.Ended = true;
      B.Again = Reset.Type != EfiResetShutdown;
      B.Next  = NextStraps (S, R);
      End     = "reset " + std::to_string (Reset.Type) + " " + std::to_string (Reset.Status);
    } catch (const MachineFault &Fault) {
      B.Ended = true;
      End     = std::string ("fault ") + Fault.what ();
    }
    std::string Key = StateKey::Of (Pl) + End;
    if (B.Again)
      for (UINT32 W : B.Next) Key += " " + std::to_string (W);
    B.Key = Digest (Key);
    return B;
  }

  const Scenario            &S;
  const std::vector<size_t> &Slots;
  const PLAN                &P;
  const ExploreOptions      &Options;
  std::vector<UINT32>        Counts;  // of each name among the arrivals
  std::vector<START>         Starts;  // sorted; the scenario's own first
};

}  // namespace

std::string DistinctOrdersText (const std::vector<std::string> &Permuted) {
  std::vector<std::string> Entries = Permuted;
  std::sort (Entries.begin (), Entries.end ());
  // A decimal number in base 10^9 digits, least significant first. The count is built as in
  // DistinctOrders, one factor of each binomial at a time: after multiplying by N the product is a
  // multiple of K, so every division is exact.
  constexpr UINT64    BASE = 1000000000;
  std::vector<UINT64> Digits { 1 };
  const auto          Multiply = [&] (UINT64 By) {
    UINT64 Carry = 0;
    for (UINT64 &D : Digits) {
      const UINT64 X = D * By + Carry;
      D              = X % BASE;
      Carry          = X / BASE;
    }
    for (; Carry != 0; Carry /= BASE) Digits.push_back (Carry % BASE);
  };
  const auto Divide = [&] (UINT64 By) {
    UINT64 Rest = 0;
    for (size_t I = Digits.size (); I-- > 0;) {
      const UINT64 X = Rest * BASE + Digits[I];
      Digits[I]      = X / By;
      Rest           = X % By;
    }
    while (Digits.size () > 1 && Digits.back () == 0) Digits.pop_back ();
  };
  UINT64 Placed = 0;
  for (size_t I = 0; I < Entries.size ();) {
    size_t Same = 1;
    while (I + Same < Entries.size () && Entries[I + Same] == Entries[I]) ++Same;
    for (UINT64 K = 1; K <= Same; ++K) {
      Multiply (Placed + K);
      Divide (K);
    }
    Placed += Same;
    I += Same;
  }
  std::string Out = std::to_string (Digits.back ());
  for (size_t I = Digits.size () - 1; I-- > 0;) {
    const std::string Part = std::to_string (Digits[I]);
    Out += std::string (9 - Part.size (), '0') + Part;
  }
  return Out;
}

OutcomeKey OutcomeOf (const Scenario &S, const RunResult &Run) {
  OutcomeKey Key;
  for (const BootResult &B : Run.Boots) {
    Key.CoordinatorRuns.push_back (CoordinatorRuns (B));
    Key.BringUps.push_back (BringUps (B));
    Key.Ends.push_back (EndOf (B));
  }
  Key.Converged = Run.Converged;
  if (!Run.Boots.empty ()) Key.Word0 = NextStraps (S, Run.Boots.back ())[0];
  Key.Enforced = Run.Enforced;
  Key.Verdict  = Run.Verdict;
  return Key;
}

bool Outcome::Troubled () const { return !Key.Converged || Faulted (); }
bool Outcome::Faulted () const { return std::find (Key.Ends.begin (), Key.Ends.end (), "fault") != Key.Ends.end (); }

std::vector<std::vector<UINT8>> OrdersToExplore (const std::vector<std::string> &Permuted, UINT64 MaxOrders,
                                                 UINT64 Seed, bool *Sampled) {
  const PLAN P = MakePlan (Permuted, DistinctOrders (Permuted), MaxOrders, Seed);
  if (Sampled != nullptr) *Sampled = P.Sampled;
  std::vector<std::vector<UINT8>> Out;
  ForEachOrder (P, 0, 1, nullptr, [&] (UINT64, const std::vector<UINT8> &O) { Out.push_back (O); });
  return Out;
}

ExploreResult Explore (const Scenario &S, const ExploreOptions &Options) {
  ExploreResult       R;
  std::vector<size_t> Slots;
  for (size_t I = 0; I < S.Boot.Dispatch.size (); ++I)
    if (S.Boot.Dispatch[I].Arrival ()) {
      Slots.push_back (I);
      R.Permuted.push_back (S.Boot.Dispatch[I].Text ());
    }
  const ORDER_COUNT Total = DistinctOrders (R.Permuted);
  R.TotalOrders           = Total.Count;
  R.TotalBeyond64         = !Total.Exact;
  R.TotalText             = DistinctOrdersText (R.Permuted);
  const PLAN P            = MakePlan (R.Permuted, Total, Options.MaxOrders, Options.Seed);
  R.Sampled               = P.Sampled;
  R.Seed                  = Options.Seed;
  R.ToExplore             = P.Count;

  Aggregate Results (S, Slots, P);
  if (!Options.Enumerate && Total.Exact) {
    // Exact over the distinct states, unless there are more of them than the bound: then as below.
    const PLAN Every = MakePlan (R.Permuted, Total, MAX, Options.Seed);
    Merged     M (S, Slots, Every, Options);
    UINT64     Orders = 0;
    if (M.Run (Results, R.States, Orders)) {
      R.Merged       = true;
      R.Starts       = UINT32 (M.StartCount ());
      R.Sampled      = false;
      R.ToExplore    = Total.Count;
      R.Explored     = Orders;
      R.Outcomes     = Results.Sorted ();
      R.ExpectBroken = Results.BrokenOrders ();
      R.Breaks       = Results.SortedBreaks ();
      return R;
    }
    if (Options.Stop != nullptr && *Options.Stop) {
      R.Partial   = true;
      R.ToExplore = Total.Count;
      return R;
    }
    R.StatesBeyond = true;
    R.States       = 0;
  }
  if (Options.Jobs <= 1) {
    ForEachOrder (P, 0, 1, Options.Stop, [&] (UINT64 I, const std::vector<UINT8> &O) {
      Results.Add (RunOrder (S, Slots, P, I, O, Options.MaxBoots));
      ++R.Explored;
      if (Options.Progress) Options.Progress (R.Explored, P.Count);
    });
  } else {
    R.Explored = RunInWorkers (S, Slots, P, Options, Results);
  }
  R.Partial      = R.Explored < P.Count;
  R.Outcomes     = Results.Sorted ();
  R.ExpectBroken = Results.BrokenOrders ();
  R.Breaks       = Results.SortedBreaks ();
  return R;
}

}  // namespace sim
