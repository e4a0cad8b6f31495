// SPDX-License-Identifier: BSD-2-Clause-Patent
// JSON: a small ordered value type, and the trace of a run written as JSON.
#include "sim/report/json.h"

#include <cstdio>
#include <cstring>

#include "sim/boot/platform.h"
#include "sim/world/debug_message.h"
#include "sim/world/format.h"
#include "tuning_service/interface.h"

namespace sim {

// Written as a string, since JSON has no hexadecimal numbers. The padding is fixed, so 0x8B4
// becomes "0x000008B4".
Json Json::Hex32 (UINT32 Value) { return Json (HexText (Value, 8)); }

// A status that StatusName has no name for falls back to its eight-digit hexadecimal value, so no
// code is lost.
Json Json::Status (EFI_STATUS Status) {
  if (const char *Name = StatusName (Status)) return Json (Name);
  return Hex32 (Status);
}

// Members keep the order of the calls and are not checked for duplicates: setting a key twice
// writes it twice. A null value turns into an object on the first call; on a value of any other
// type std::get throws. Returning *this is what lets calls be chained.
Json &Json::Set (const std::string &Key, Json Value) {
  if (std::holds_alternative<std::monostate> (V)) V = Object {};
  std::get<Object> (V).emplace_back (Key, std::move (Value));
  return *this;
}

// As with Set, a null value becomes an array on first use, and pushing onto any other non-array
// type throws. A list that may stay empty must therefore start as Array {}, or it would print as
// null instead of [].
Json &Json::Push (Json Value) {
  if (std::holds_alternative<std::monostate> (V)) V = Array {};
  std::get<Array> (V).push_back (std::move (Value));
  return *this;
}

namespace {
void Quote (std::string &Out, const std::string &S) {
  Out.push_back ('"');
  // Read as unsigned so that bytes from 0x80 up do not look negative and fall into the
  // control-character case; UTF-8 sequences thus pass through unchanged.
  for (unsigned char C : S) {
    switch (C) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (C < 0x20) {
          char B[8];
          std::snprintf (B, sizeof B, "\\u%04X", C);
          Out += B;
        } else {
          Out.push_back (char (C));
        }
    }
  }
  Out.push_back ('"');
}

// A negative Indent selects single-line output and adds nothing here. Zero still breaks lines but
// adds no spaces; Indent 2 at Level 3 gives six.
void Newline (std::string &Out, int Indent, int Level) {
  if (Indent < 0) return;
  Out.push_back ('\n');
  Out.append (size_t (Indent * Level), ' ');
}
}  // namespace

// Level is the depth of this value's own brackets, and children are written one deeper. With
// Indent 2, an array at Level 1 puts its elements at four spaces and its closing bracket at two.
// The caller has already placed the opening position, so nothing is indented before the value
// itself.
void Json::Write (std::string &Out, int Indent, int Level) const {
  if (std::holds_alternative<std::monostate> (V)) {
    Out += "null";
  } else if (const bool *B = std::get_if<bool> (&V)) {
    Out += *B ? "true" : "false";
  } else if (const int64_t *I = std::get_if<int64_t> (&V)) {
    Out += std::to_string (*I);
  } else if (const std::string *S = std::get_if<std::string> (&V)) {
    Quote (Out, *S);
  } else if (const Array *A = std::get_if<Array> (&V)) {
    Out.push_back ('[');
    for (size_t N = 0; N < A->size (); ++N) {
      // On a single line the separator carries its own space; otherwise the line break that
      // follows does that job and a space would trail.
      if (N) Out += Indent < 0 ? ", " : ",";
      Newline (Out, Indent, Level + 1);
      (*A)[N].Write (Out, Indent, Level + 1);
    }
    // Skipped for an empty array so that it prints as [] with no break inside.
    if (!A->empty ()) Newline (Out, Indent, Level);
    Out.push_back (']');
  } else {
    // Object is the one alternative left at this point. A type added to the variant needs its own
    // branch above, or std::get throws here.
    const Object &O = std::get<Object> (V);
    Out.push_back ('{');
    for (size_t N = 0; N < O.size (); ++N) {
      if (N) Out += Indent < 0 ? ", " : ",";
      Newline (Out, Indent, Level + 1);
      Quote (Out, O[N].first);
      Out += ": ";
      O[N].second.Write (Out, Indent, Level + 1);
    }
    if (!O.empty ()) Newline (Out, Indent, Level);
    Out.push_back ('}');
  }
}

std::string Json::Dump (int Indent) const {
  std::string Out;
  Write (Out, Indent, 0);
  return Out;
}

namespace {

// Two digits is a minimum, not a limit: 5 gives "0x05" and 0x8B4 gives "0x8B4", so wider tokens
// and registers are not cut.
Json Hex8 (UINT32 Value) { return Json (HexText (Value, 2)); }

/// Keys of offsets and tokens: "0x8B4", "0x31".

Json Hex64 (UINT64 Value) { return Json (HexText (Value, 16)); }

// A single name is written as a plain string and several as an array, so a reader of the output
// must accept both forms under "ppi".
Json PpiNames (const std::vector<std::string> &Names) {
  if (Names.size () == 1) return Json (Names[0]);
  Json A = Json::Array {};
  for (const std::string &N : Names) A.Push (N);
  return A;
}

// The visitor for std::visit over EventData: each overload appends its members to J, which already
// holds seq and depth. A new event type in the variant does not compile until it has an overload
// here.
struct EventFields {
  Json &J;
  void  operator() (const EntryEvent &) { J.Set ("kind", "entry"); }
  void  operator() (const NotifyEvent &E) { J.Set ("kind", "notify").Set ("ppi", E.Ppi).Set ("callback", E.Callback); }
  void  operator() (const ReturnEvent &E) { J.Set ("kind", "return").Set ("status", Json::Status (E.Status)); }

  void operator() (const PeiEvent &E) {
    J.Set ("kind", "pei").Set ("call", E.Call);
    if (!E.Ppis.empty ()) J.Set ("ppi", PpiNames (E.Ppis));
    J.Set ("status", Json::Status (E.Status));

    // Arguments share the event's object with the members set above. One named "status" is renamed
    // to "reset_status" because "status" already holds the call's own result and Set would write
    // the key a second time. "type" is turned into a reset name for ResetSystem2 alone; elsewhere
    // it stays a number.
    for (const Field &A : E.Args) {
      if (A.Name == "mode") J.Set ("mode", Hex8 (A.Value));
      else if (A.Name == "status") J.Set ("reset_status", Json::Status (A.Value));
      else if (A.Name == "type" && E.Call == "ResetSystem2") J.Set ("type", ResetTypeName (EFI_RESET_TYPE (A.Value)));
      else J.Set (A.Name, Json (A.Value));
    }
    if (E.ByPlatform) J.Set ("by", "platform");
  }
  void operator() (const PcdEvent &E) {
    J.Set ("kind", "pcd").Set ("call", E.Call).Set ("token", Hex8 (E.Token)).Set ("value", E.Value);
    J.Set ("status", Json::Status (E.Status));
  }
  void operator() (const VariableEvent &E) {
    J.Set ("kind", "variable").Set ("call", "GetVariable").Set ("name", E.Name).Set ("size", Json (E.Size));
    J.Set ("returned_size", Json (E.ReturnedSize)).Set ("status", Json::Status (E.Status));
  }
  void operator() (const ResetEvent &E) {
    J.Set ("kind", "reset")
        .Set ("type", ResetTypeName (E.Type))
        .Set ("status", Json::Status (E.Status))
        .Set ("via", E.Via);
    // The reset data: DataSize, and the bytes ResetData pointed at (null when it was NULL).
    J.Set ("size", Json (E.DataSize));
    // Keeps two cases apart: a non-null pointer with no bytes gives "", a null one gives null. The
    // bytes 0x0A and 0xFF give "0AFF".
    if (E.HasData) J.Set ("data", BytesText (E.Data));
    else J.Set ("data", Json ());
  }
  void operator() (const ServiceEvent &E) {
    J.Set ("kind", "service").Set ("call", E.Call);
    // Index and Interface default to -1, meaning not applicable, so 0 is a real index and must be
    // written.
    if (E.Index >= 0) J.Set ("index", E.Index);
    if (E.Interface >= 0) J.Set ("interface", E.Interface);
    // A negative Index marks an operation on a sub-interface. Its request is written even when it
    // has no fields, as {}.
    if (E.Index < 0) {
      Json R = Json::Object {};
      // Selectors and domains are small indices, shown as numbers; every other field is a 32-bit value.
      for (const Field &F : E.Request)
        R.Set (F.Name, F.Name == "Selector" || F.Name == "Domain" ? Json (F.Value) : Json::Hex32 (F.Value));
      // A data request is recognised by its shape, three fields with Selector first, so changing a
      // record's field list changes which requests show a Buffer. The empty test must come before
      // the access to element 0.
      if (!E.Request.empty () && E.Request[0].Name == "Selector" && E.Request.size () == 3) {
        R.Set ("Buffer", E.Buffer ? Json (*E.Buffer) : Json ());
      }
      J.Set ("request", R);
    }
    J.Set ("status", Json::Status (E.Status));
    // "changed" is present on each SetBlock, so {} tells the reader that no word differed, whereas
    // "undelivered" appears only when true.
    if (E.Call == tuning_service::Named (tuning_service::OP_SET_BLOCK)) {
      Json C = Json::Object {};
      for (const auto &[Offset, Word] : E.Changed) C.Set (HexText (Offset, 2), Json::Hex32 (Word));
      J.Set ("changed", C);
      if (E.Undelivered) J.Set ("undelivered", true);
    }
  }
  void operator() (const MmioEvent &E) {
    J.Set ("kind", "mmio").Set ("op", E.Write ? "write" : "read").Set ("width", E.Width);
    J.Set ("address", Json::Hex32 (E.Address)).Set ("value", Json::Hex32 (E.Value));
  }
  void operator() (const PciEvent &E) {
    J.Set ("kind", "pci").Set ("op", E.Write ? "write" : "read").Set ("width", E.Width);
    // Left out for segment 0, so a missing member means 0.
    if (E.Segment != 0) J.Set ("segment", Json (E.Segment));
    J.Set ("bus", E.Bus).Set ("device", E.Device).Set ("function", E.Function);
    J.Set ("register", Hex8 (E.Register)).Set ("value", Json::Hex32 (E.Value));
  }
  void operator() (const CpuidEvent &E) {
    J.Set ("kind", "cpuid").Set ("leaf", Json::Hex32 (E.Leaf)).Set ("subleaf", Json (E.SubLeaf));
    J.Set ("eax", Json::Hex32 (E.Eax))
        .Set ("ebx", Json::Hex32 (E.Ebx))
        .Set ("ecx", Json::Hex32 (E.Ecx))
        .Set ("edx", Json::Hex32 (E.Edx));
  }
  void operator() (const MsrEvent &E) {
    J.Set ("kind", "msr").Set ("index", Json::Hex32 (E.Index)).Set ("value", Hex64 (E.Value));
  }
  void operator() (const WaitEvent &E) {
    J.Set ("kind", "wait").Set ("ticks", Json (E.Ticks)).Set ("reads", Json (E.Reads));
  }
  void operator() (const FaultEvent &E) { J.Set ("kind", "fault").Set ("what", E.What); }
  void operator() (const DispatchEvent &E) { J.Set ("kind", "dispatch").Set ("what", E.What); }
  void operator() (const MessageEvent &E) {
    J.Set ("kind", "message").Set ("level", DebugLevelName (E.Level)).Set ("text", E.Text).Set ("caller", E.Caller);
  }
};

// Containers are created as empty arrays or objects up front, so a boot that did nothing shows []
// and {} rather than null.
Json StateJson (const BootState &S) {
  Json Pmc      = Json::Object {};
  Json Commands = Json::Array {};
  for (const PmcCommandRecord &C : S.PmcCommands) {
    Json Data = Json::Array {};
    for (UINT32 W : C.Data) Data.Push (Json::Hex32 (W));
    Commands.Push (Json (Json::Object {}).Set ("word", Json::Hex32 (C.Word)).Set ("data", Data));
  }
  Json Straps = Json::Array {};
  for (UINT32 W : S.Straps) Straps.Push (Json::Hex32 (W));
  Pmc.Set ("commands", Commands)
      .Set ("straps", Straps)
      .Set ("reg_1048", Json::Hex32 (S.Reg1048))
      .Set ("reg_1094", Hex8 (S.Reg1094));
  Json Mailbox = Json::Array {};
  for (UINT32 C : S.MailboxCommands) Mailbox.Push (Json::Hex32 (C));
  Pmc.Set ("mailbox_commands", Mailbox);

  // Null stands for a value that was not found, which keeps it distinct from a word that is really
  // 0.
  auto Optional = [] (const std::optional<UINT32> &V) { return V ? Json::Hex32 (*V) : Json (); };
  Json Policy   = Json (Json::Object {})
                    .Set ("core_thread_control", Json (Json::Object {})
                                                     .Set ("before", Optional (S.CoreThreadBefore))
                                                     .Set ("after", Optional (S.CoreThreadAfter)));

  Json Pcds = Json::Object {};
  for (const auto &[Token, Value] : S.Pcds) Pcds.Set (HexText (Token, 2), Value);

  Json Hobs = Json::Array {};
  for (const HobView &H : S.Hobs) {
    Json Hob = Json (Json::Object {}).Set ("type", Json (UINT32 (H.Type))).Set ("length", Json (UINT32 (H.Length)));
    // Type 4 is the GUID extension HOB: an 8-byte generic header, then a 16-byte GUID, hence at
    // least 24 bytes. Shorter ones are still listed, without a name.
    if (H.Type == 4 && H.Bytes.size () >= 24) {
      EFI_GUID Name;
      // Copied out because a byte buffer gives no alignment guarantee for EFI_GUID.
      std::memcpy (&Name, &H.Bytes[8], sizeof Name);
      Hob.Set ("name", GuidText (Name));
    }
    Hobs.Push (Hob);
  }

  Json Ppis = Json::Array {};
  for (const std::string &P : S.Ppis) Ppis.Push (P);

  Json Service = Json::Object {};
  // Without the service this stays {}; with it, the four members are present even if each is
  // empty, so the two cases can be told apart.
  if (S.ServicePresent) {
    Json Blocks = Json::Object {};
    // Block numbers become decimal strings because JSON keys must be strings; offsets within a
    // block are hexadecimal keys.
    for (const auto &[Block, Words] : S.BlockChanges) {
      Json B = Json::Object {};
      for (const auto &[Offset, Word] : Words) B.Set (HexText (Offset, 2), Json::Hex32 (Word));
      Blocks.Set (std::to_string (Block), B);
    }
    Json Clocks = Json::Object {};
    for (const auto &[Clock, Value] : S.Clocks) Clocks.Set (std::to_string (Clock), Json::Hex32 (Value));
    Json Domains = Json::Object {};
    for (const auto &[Domain, Value] : S.Domains) Domains.Set (std::to_string (Domain), Json::Hex32 (Value));
    Json Cmds = Json::Array {};
    for (UINT32 C : S.ServiceCommands) Cmds.Push (Json (C));
    Service.Set ("blocks", Blocks).Set ("clocks", Clocks).Set ("domains", Domains).Set ("commands", Cmds);
  }

  return Json (Json::Object {})
      .Set ("pmc", Pmc)
      .Set ("policy", Policy)
      .Set ("pcds", Pcds)
      .Set ("hobs", Hobs)
      .Set ("ppis", Ppis)
      .Set ("service", Service)
      .Set ("stack_high_water", Json (S.StackHighWater))
      .Set ("module_time_us", Json (int64_t (S.ModuleTimeUs)))
      .Set ("module_time_worst_us", Json (int64_t (S.ModuleTimeWorstUs)));
}

// The members depend on the ending: a reset adds its type and status, a fault its text, and a
// completed boot has "kind" alone.
Json EndJson (const BootResult &B) {
  Json End = Json::Object {};
  switch (B.End) {
    case BootEnd::Completed: End.Set ("kind", "completed"); break;
    case BootEnd::Reset:
      End.Set ("kind", "reset").Set ("type", ResetTypeName (B.ResetType)).Set ("status", Json::Status (B.ResetStatus));
      break;
    case BootEnd::Fault: End.Set ("kind", "fault").Set ("what", B.Fault); break;
  }
  return End;
}

}  // namespace

Json EventJson (const Event &E) {
  Json J = Json::Object {};
  J.Set ("seq", Json (E.Seq)).Set ("depth", Json (E.Depth));
  // The visitor holds J by reference, so the members it sets follow seq and depth in this same
  // object.
  std::visit (EventFields { J }, E.Data);
  return J;
}

Json RunJson (const RunResult &Run) {
  // Built in place and moved, never copied: a boot that polls to a timeout has hundreds of thousands of events.
  Json Boots = Json::Array {};
  for (const BootResult &B : Run.Boots) {
    Json Events = Json::Array {};
    for (const Event &E : B.Events.Events ()) Events.Push (EventJson (E));
    Json Boot = Json::Object {};
    Boot.Set ("index", Json (B.Index)).Set ("boot_mode", Hex8 (B.BootMode)).Set ("end", EndJson (B));
    // These lines repeat the message events already in "events", as "LEVEL: text", so the log can
    // be read without filtering.
    Json Messages = Json::Array {};
    for (const std::string &L : B.Events.Messages ()) Messages.Push (Json (L));
    Boot.Set ("events", std::move (Events)).Set ("messages", std::move (Messages)).Set ("state", StateJson (B.State));
    Boots.Push (std::move (Boot));
  }
  Json Out      = Json::Object {};
  Json Warnings = Json::Array {};
  for (const Warning &W : Run.Warnings) {
    Json One = Json (Json::Object {}).Set ("key", W.Key).Set ("text", W.Text);
    if (W.At.Line != 0) One.Set ("line", Json (W.At.Line)).Set ("column", Json (W.At.Column));
    Warnings.Push (std::move (One));
  }
  Out.Set ("scenario", Run.Scenario).Set ("image", ModuleBuildName (Run.Build)).Set ("converged", Run.Converged);
  // A run the simulation did not judge (one unpacked from the real-core harness) has no verdict.
  const bool Judged = !Run.Verdict.empty ();
  // Null rather than false for an unjudged run, since false would read as a verdict.
  Out.Set ("enforced", Judged ? Json (Run.Enforced) : Json ());
  Out.Set ("enforced_reason", Judged ? Json (Run.Verdict) : Json ());
  Out.Set ("warnings", std::move (Warnings));
  Out.Set ("boots", std::move (Boots));
  return Out;
}

}  // namespace sim
