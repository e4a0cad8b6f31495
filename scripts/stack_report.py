#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Worst-case stack of PlatformTuningPei's own frames, from the IA32 image build.

Inputs are the image build's objects and the .su files that -fstack-usage writes beside them:

- each function's fixed frame comes from its .su line (clang on IA32 counts the saved registers and
  the locals there, but neither the return address nor the argument bytes pushed at a call);
- the call graph, the argument bytes pushed at each call and the stack depth at every instruction come
  from the objects' disassembly: a walk over each function's branches tracks the stack pointer
  through pushes, pops and adjustments, and each call costs its return address;
- what the disassembly cannot follow is an indirect call through the PEI services table or a PPI. Most
  of them end in the PEI core or another module, whose frames are not the module's, but some run the
  module's own code before they return: a notification the module registers or triggers, or a slot of
  the control PPI that the module calls through the located interface. CALLBACK_EDGES declares those,
  each keyed by the descriptor or GUID whose address the calling code passes, so that the edges hold
  whichever function the compiler leaves the call in. The same edges are also derived from the
  module's descriptors and interface tables in the objects' data; an edge the data implies but the
  table lacks, or a row the code no longer matches, is reported as a problem.

The roots are the entry point and every function whose address the module hands out (notification
callbacks, interface slots): the PEI core and other modules call those on their own. Whoever calls a
root or a callback pushes its arguments and a return address on the module's stack first; the figure
counts both, the argument bytes taken from the function's type (its decorated name; the entry point,
a C name, has the two arguments of a PEIM entry point). The report prints the deepest path with each
frame, and the worst case of every root. It fails (exit status 1) when the worst case is over the
budget, when no path is found, or when the declared edges no longer match the code.
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys

# Calls made through the PEI core or a PPI that run module code before they return. Each row: the
# symbol whose address the calling code passes (or locates), the module function that then runs
# nested inside that call, who calls it, and why. A function the PEI core calls has its arguments and
# a return address pushed by the core, below the core's own frames; a slot the module calls through a
# located interface is the module's own indirect call, whose pushes the walk already counts.
BY_CORE, BY_MODULE = "core", "module"
CALLBACK_EDGES = [
    ("POLICY_NOTIFY_LIST", "PolicyReadyCallback", BY_CORE,
     "NotifyPpi runs the callback at once for each policy PPI already installed"),
    ("TUNING_READY_NOTIFY", "OnTuningReady", BY_CORE,
     "NotifyPpi runs it at once when TUNING_READY_PPI is already installed"),
    ("TUNING_READY_PPI_DESCRIPTOR", "OnTuningReady", BY_CORE,
     "InstallPpi runs the notifications registered on TUNING_READY_PPI"),
    ("WATCHED_NOTIFY", "WatchedPpiCallback", BY_CORE,
     "NotifyPpi runs it at once when WATCHED_PPI is already installed"),
    ("TUNING_CONTROL_PPI_GUID", "ActOnServiceStatus", BY_MODULE,
     "slot 0 of the located TUNING_CONTROL_PPI is the module's own"),
]

RETURN_ADDRESS = 4
# Functions with C names carry no type in their symbol: the argument bytes their callers push.
C_ARGUMENT_BYTES = {
    "PlatformTuningPeiEntryPoint": 8,   # a PEIM entry point: the file handle and the services pointer
}
# Parameter types of 8 bytes in a demangled signature; every other scalar or pointer takes 4.
EIGHT_BYTE_TYPES = ("__int64", "double")

INSN = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)(?:\s+(.*?))?\s*$")
LABEL = re.compile(r"^([0-9a-f]+) <(.+)>:$")
RELOC = re.compile(r"^\s+([0-9a-f]+):\s+(IMAGE_REL_I386_\w+)\s+(\S+)$")
TARGET = re.compile(r"^0x([0-9a-f]+)\b")
IMM = r"\$(-?(?:0x[0-9a-f]+|\d+))"


def short_name(symbol):
    """The source name of a symbol: MSVC-decorated C++ names start with '?', C names with '_'."""
    if symbol.startswith("?"):
        parts = symbol[1:].split("@")
        return parts[0]
    if symbol.startswith("_"):
        return symbol[1:]
    return symbol


class Function:
    def __init__(self, obj, symbol):
        self.obj, self.symbol, self.name = obj, symbol, short_name(symbol)
        self.insns = []          # (address, mnemonic, operands, [(type, symbol)])
        self.su = None
        self.max_depth = 0       # deepest point of its own frame, argument pushes included
        self.calls = []          # (address, depth before the call, direct target symbol or None, tail)
        self.slots = {}          # address of an indirect call -> displacement of its memory operand
        self.refs = {}           # symbol whose address its code takes -> addresses of those instructions
        self.unknown = []        # instructions whose effect on the stack pointer is not known
        self.arg_bytes = None    # bytes of arguments a caller pushes for it, when its type is known

    def key(self):
        return (self.obj, self.symbol)


def run(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def load_objects(objdump, nm, objects):
    """Functions by (object, symbol), external definitions by symbol, the (object, symbol) pairs that
    data names (so handed out through a table or descriptor), and each data symbol's relocations."""
    functions, externals, address_taken = {}, {}, set()
    data = collections.defaultdict(list)   # (object, data symbol) -> [(offset in it, symbol it names)]
    for obj in objects:
        for line in run(nm, "--defined-only", obj).splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] == "T":
                externals[parts[2]] = (obj, parts[2])
        current = None
        for line in run(objdump, "-dr", "--no-show-raw-insn", obj).splitlines():
            m = LABEL.match(line)
            if m:
                current = Function(obj, m.group(2))
                functions[current.key()] = current
                continue
            if current is None:
                continue
            m = RELOC.match(line)
            if m and current.insns:
                current.insns[-1][3].append((m.group(2), m.group(3)))
                continue
            m = INSN.match(line)
            if m:
                current.insns.append((int(m.group(1), 16), m.group(2), m.group(3) or "", []))
        # Relocations in data: every function named there is handed out through a table or descriptor.
        for (sym, offset, target) in data_relocations(objdump, obj):
            data[(obj, sym)].append((offset, target))
            address_taken.add((obj, target))
    return functions, externals, address_taken, data


SYMBOL_LINE = re.compile(r"^\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl [^)]*\)\(ty\s+([0-9a-f]+)\)\(scl\s+(\d+)\) "
                         r"\(nx \d+\) 0x([0-9a-f]+) (\S+)$")
READOBJ_SECTION = re.compile(r"^\s*Section \((\d+)\) (\S+) \{$")
READOBJ_RELOC = re.compile(r"^\s*0x([0-9A-Fa-f]+) IMAGE_REL_I386_DIR32 (\S+) \(\d+\)$")


def data_relocations(objdump, obj):
    """(data symbol, offset inside it, symbol named there) for every address stored in the object's data."""
    symbols = collections.defaultdict(list)   # section number -> [(value, name)]
    for line in run(objdump, "-t", obj).splitlines():
        m = SYMBOL_LINE.match(line.strip())
        if m and not m.group(5).startswith(".") and int(m.group(1)) > 0 and m.group(2) != "20":
            symbols[int(m.group(1))].append((int(m.group(4), 16), m.group(5)))
    out, section = [], None
    readobj = os.path.join(os.path.dirname(objdump), "llvm-readobj")
    for line in run(readobj, "-r", obj).splitlines():
        m = READOBJ_SECTION.match(line)
        if m:
            section = int(m.group(1)) if not m.group(2).startswith(".text") else None
            continue
        m = READOBJ_RELOC.match(line)
        if m and section is not None and symbols.get(section):
            offset = int(m.group(1), 16)
            owner = max((v, n) for v, n in symbols[section] if v <= offset)
            out.append((owner[1], offset - owner[0], m.group(2)))
    return out


def parameter_list(signature):
    """The top-level parameters of a demangled signature "ret __cdecl Name(a, b)", or None."""
    start = signature.find("(")
    if start < 0 or not signature.endswith(")"):
        return None
    params, depth, current = [], 0, ""
    for c in signature[start + 1:-1]:
        if c in "(<":
            depth += 1
        elif c in ")>":
            depth -= 1
        if c == "," and depth == 0:
            params.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip() and current.strip() != "void":
        params.append(current.strip())
    return params


def argument_bytes(params):
    """Bytes a cdecl caller pushes for these parameters: 8 for a 64-bit scalar, 4 for the rest; None
    for a structure passed by value, whose size the signature does not tell."""
    total = 0
    for p in params:
        if p.startswith(("struct ", "union ", "class ")) and not p.endswith(("*", "&")):
            return None
        total += 8 if any(t in p for t in EIGHT_BYTE_TYPES) and not p.endswith("*") else 4
    return total


def load_argument_bytes(undname, functions):
    """Each function's argument bytes, from its decorated name, or for a C name from C_ARGUMENT_BYTES."""
    decorated = sorted({f.symbol for f in functions.values() if f.symbol.startswith("?")})
    demangled = {}
    if decorated:
        out = subprocess.run([undname], input="\n".join(decorated) + "\n", check=True, capture_output=True,
                             text=True).stdout.splitlines()
        # llvm-undname echoes each name, then prints its demangled form (or an error).
        lines = [line for line in out if line.strip()]
        wanted = set(decorated)
        demangled = {l: lines[i + 1] for i, l in enumerate(lines[:-1]) if l in wanted and lines[i + 1] not in wanted}
    for f in functions.values():
        if f.symbol.startswith("?"):
            params = parameter_list(demangled.get(f.symbol, ""))
            f.arg_bytes = argument_bytes(params) if params is not None else None
        else:
            f.arg_bytes = C_ARGUMENT_BYTES.get(f.name)


def load_su(functions, su_files):
    by_symbol = collections.defaultdict(list)
    for f in functions.values():
        by_symbol[f.symbol].append(f)
    for path in su_files:
        obj = path[:-len(".su")] + ".obj"
        for line in open(path, encoding="utf-8", errors="replace"):
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 3:
                continue
            symbol = fields[0].rsplit(":", 1)[-1]
            size = int(fields[1])
            # C names carry the IA32 '_' prefix in the object but not in the .su file.
            f = functions.get((obj, symbol)) or functions.get((obj, "_" + symbol))
            if f is None and len(by_symbol.get(symbol, [])) == 1:
                f = by_symbol[symbol][0]
            if f is not None:
                f.su = size if f.su is None else max(f.su, size)


def stack_effect(mnemonic, operands, depth, frame_base):
    """New depth after one instruction, the depth the frame pointer holds, and whether it is understood.

    Depth counts the bytes below the return address. Only instructions that write %esp matter.
    """
    ops = operands.split("#")[0].replace(" ", "")   # objdump appends "# imm = 0x..." to large immediates
    if mnemonic in ("pushl", "pushfl"):
        return depth + 4, frame_base, True
    if mnemonic == "pushw":
        return depth + 2, frame_base, True
    if mnemonic in ("popl", "popfl"):
        return depth - 4, frame_base, True
    if mnemonic == "popw":
        return depth - 2, frame_base, True
    if not ops.endswith(",%esp") or mnemonic.startswith(("cmp", "test", "bt")):
        if mnemonic == "movl" and ops == "%esp,%ebp":
            return depth, depth, True
        return depth, frame_base, True
    m = re.fullmatch(r"(sub|add)l" + IMM + r",%esp", mnemonic + ops)
    if m:
        n = int(m.group(2), 0)
        return (depth + n if m.group(1) == "sub" else depth - n), frame_base, True
    m = re.fullmatch(r"leal(-?(?:0x[0-9a-f]+|\d+))?\((%esp|%ebp)\),%esp", mnemonic + ops)
    if m:
        n = int(m.group(1) or "0", 0)
        base = depth if m.group(2) == "%esp" else frame_base
        if base is None:
            return depth, frame_base, False
        return base - n, frame_base, True
    if mnemonic == "movl" and ops == "%ebp,%esp" and frame_base is not None:
        return frame_base, frame_base, True
    m = re.fullmatch(r"andl" + IMM + r",%esp", mnemonic + ops)
    if m:
        # Realigning can move the stack pointer by up to the alignment less one word.
        return depth + (-int(m.group(1), 0)) - 4, frame_base, True
    return depth, frame_base, False


def analyse(f):
    """Walks the function's branches from its first instruction, tracking the stack depth."""
    if not f.insns:
        return
    index = {insn[0]: i for i, insn in enumerate(f.insns)}
    seen = {}
    indirect_jump_depths = []
    work = [(0, 0, None)]
    calls = {}
    while True:
        while work:
            i, depth, frame_base = work.pop()
            if i >= len(f.insns):
                continue
            if i in seen and seen[i][0] >= depth:
                continue
            seen[i] = (depth, frame_base)
            address, mnemonic, operands, relocs = f.insns[i]
            for kind, sym in relocs:
                if kind == "IMAGE_REL_I386_DIR32":
                    f.refs.setdefault(sym, set()).add(address)
            f.max_depth = max(f.max_depth, depth)
            if mnemonic.startswith("call"):
                direct = next((s for k, s in relocs if k == "IMAGE_REL_I386_REL32"), None)
                if direct is None and not operands.startswith("*"):
                    m = TARGET.match(operands)
                    if m and int(m.group(1), 16) in index:
                        # A call to the next instruction only reads the program counter.
                        work.append((i + 1, depth, frame_base))
                        continue
                calls[address] = (max(calls.get(address, (0,))[0], depth), direct, False)
                m = re.fullmatch(r"\*(-?(?:0x[0-9a-f]+|\d+))?\(%\w+\)", operands.strip())
                if direct is None and m:
                    f.slots[address] = int(m.group(1) or "0", 0)
                work.append((i + 1, depth, frame_base))
                continue
            if mnemonic.startswith("ret"):
                continue
            if mnemonic.startswith("jmp"):
                direct = next((s for k, s in relocs if k == "IMAGE_REL_I386_REL32"), None)
                if direct is not None:
                    calls[address] = (depth, direct, True)          # a tail call
                elif operands.startswith("*"):
                    indirect_jump_depths.append((depth, frame_base))  # a jump table, or a tail call
                    calls.setdefault(address, (depth, None, True))
                else:
                    m = TARGET.match(operands)
                    if m and int(m.group(1), 16) in index:
                        work.append((index[int(m.group(1), 16)], depth, frame_base))
                continue
            if mnemonic.startswith("j") or mnemonic.startswith("loop"):
                m = TARGET.match(operands)
                if m and int(m.group(1), 16) in index:
                    work.append((index[int(m.group(1), 16)], depth, frame_base))
                work.append((i + 1, depth, frame_base))
                continue
            if mnemonic in ("ud2", "int3", "hlt"):
                continue
            new_depth, new_base, known = stack_effect(mnemonic, operands, depth, frame_base)
            if not known:
                f.unknown.append("%x: %s %s" % (address, mnemonic, operands))
            f.max_depth = max(f.max_depth, new_depth)
            work.append((i + 1, new_depth, new_base))
        # Code reached only through a jump table starts at the depth of the indirect jump.
        unreached = [i for i in range(len(f.insns)) if i not in seen and f.insns[i][1] not in ("int3", "nop")]
        if not unreached or not indirect_jump_depths:
            break
        depth, frame_base = max(indirect_jump_depths, key=lambda d: d[0])
        work.append((unreached[0], depth, frame_base))
    f.calls = sorted((address,) + site for address, site in calls.items())


class Graph:
    def __init__(self, functions, externals, address_taken):
        self.functions, self.externals = functions, externals
        self.address_taken = address_taken
        self.by_name = collections.defaultdict(list)
        for f in functions.values():
            self.by_name[f.name].append(f)
        self.problems = []
        self.edges = collections.defaultdict(list)   # key -> [(cost before callee, callee key, how)]
        self.build()

    def resolve(self, obj, symbol):
        if (obj, symbol) in self.functions:
            return (obj, symbol)          # a definition in the same object wins, as it does when linking
        return self.externals.get(symbol)

    def frame(self, f, depth):
        """The caller's bytes at a call: the larger of its .su frame and the walked depth."""
        return max(depth, f.su or 0)

    def build(self):
        for f in self.functions.values():
            for _, depth, target, tail in f.calls:
                if target is None:
                    continue
                callee = self.resolve(f.obj, target)
                if callee is None:
                    continue               # the hardware seam's backend is linked in; anything else is not code
                cost = self.frame(f, depth) + (0 if tail else RETURN_ADDRESS)
                self.edges[f.key()].append((cost, callee, "tail call" if tail else "call", 0))
        for symbol_name, callee_name, caller, why in CALLBACK_EDGES:
            callees = self.by_name.get(callee_name, [])
            if len(callees) != 1:
                self.problems.append("callback table: %s is %s" % (
                    callee_name, "not in the objects" if not callees else "defined more than once"))
                continue
            callee = callees[0]
            pushed = 0
            if caller == BY_CORE:
                pushed = self.pushed_to_call(callee)
            callers = [(f, a) for f in self.functions.values() for s, a in f.refs.items()
                       if short_name(s) == symbol_name]
            if not callers:
                self.problems.append("callback table: no function's code takes the address of %s" % symbol_name)
            for f, taken in callers:
                # The call that receives the address is the first indirect call after it is taken.
                sites = [(a, d) for a, d, target, tail in f.calls if target is None and not tail]
                chosen = {next((d for a, d in sites if a > t), None) for t in taken} - {None}
                if not chosen:
                    self.problems.append("callback table: %s takes %s but makes no indirect call after it"
                                         % (f.name, symbol_name))
                    continue
                self.edges[f.key()].append((self.frame(f, max(chosen)) + RETURN_ADDRESS, callee.key(), why, pushed))

    def pushed_to_call(self, f):
        """The bytes an outside caller pushes to call f: its arguments and the return address."""
        if f.arg_bytes is None:
            self.problems.append("%s: the argument bytes its callers push are not known" % f.name)
            return RETURN_ADDRESS
        return f.arg_bytes + RETURN_ADDRESS

    def implied_edges(self, data):
        """The callback edges that the module's descriptors and interface tables imply.

        A notification entry is 12 bytes: flags, GUID pointer at +4, function at +8; a PPI entry has a
        GUID pointer at +4 and something other than a function at +8; an interface table holds only
        functions. Code that passes a notification list may have its functions run; code that passes a
        PPI descriptor may have every notification on its GUID run; code that takes a GUID whose PPI
        the module installs with an interface table, and then calls through a slot of it, calls the
        function in that slot.
        """
        def function(obj, sym):
            return self.resolve(obj, sym)

        notify_lists, ppis, tables = {}, {}, {}
        for (obj, sym), relocs in data.items():
            at = dict(relocs)
            if relocs and all(function(obj, t) for _, t in relocs):
                tables[sym] = {o: self.functions[function(obj, t)].name for o, t in relocs}
                continue
            for o, guid in relocs:
                if o % 12 != 4 or function(obj, guid) or (o - 4) in at:
                    continue
                target = at.get(o + 4)
                if target is not None and function(obj, target):
                    callback = self.functions[function(obj, target)].name
                    notify_lists.setdefault(sym, []).append((short_name(guid), callback))
                else:
                    ppis.setdefault(sym, []).append((short_name(guid), target))
        implied = set()
        taken = {short_name(s) for f in self.functions.values() for s in f.refs}
        for sym, entries in notify_lists.items():
            if short_name(sym) in taken:
                implied.update((short_name(sym), callee) for _, callee in entries)
        for sym, entries in ppis.items():
            if short_name(sym) not in taken:
                continue
            for guid, interface in entries:
                implied.update((short_name(sym), callee) for lists in notify_lists.values()
                               for g, callee in lists if g == guid)
                if interface not in tables:
                    continue
                for f in self.functions.values():
                    for ref, addresses in f.refs.items():
                        if short_name(ref) != guid:
                            continue
                        for t in addresses:
                            first = next((a for a in sorted(f.slots) if a > t), None)
                            if first is not None and f.slots[first] in tables[interface]:
                                implied.add((guid, tables[interface][f.slots[first]]))
        return implied

    def roots(self, entry):
        keys = set()
        for obj, symbol in self.address_taken:
            k = self.resolve(obj, symbol)
            if k is not None:
                keys.add(k)
        entries = self.by_name.get(entry, [])
        if not entries:
            self.problems.append("entry point %s is not in the objects" % entry)
        keys.update(f.key() for f in entries)
        return sorted(keys, key=lambda k: self.functions[k].name)

    def worst(self, key, memo, active):
        """Worst depth below the caller's stack pointer at the call into `key`, and its path."""
        if key in memo:
            return memo[key]
        f = self.functions[key]
        if key in active:
            self.problems.append("recursion through %s: the stack is unbounded" % f.name)
            return (0, [])
        active.add(key)
        # Its own deepest point: the walked depth, or an indirect call that leaves the module (into the
        # PEI core or a PPI) with its return address; the frames behind that call are not the module's.
        own = max([f.max_depth, f.su or 0]
                  + [self.frame(f, d) + RETURN_ADDRESS for _, d, t, tail in f.calls if t is None])
        best = (own, [(key, own, None, None, 0)])
        for cost, callee, how, pushed in self.edges.get(key, []):
            below, path = self.worst(callee, memo, active)
            if cost + pushed + below > best[0]:
                best = (cost + pushed + below, [(key, cost, callee, how, pushed)] + path)
        active.discard(key)
        memo[key] = best
        return best


def stack_budget():
    """The module's stack budget from cmake/stack_budget.txt, which the fuzzers' checks read too."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "cmake", "stack_budget.txt")
    with open(path) as f:
        return next(int(line) for line in f if line.strip().isdigit())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--objects", required=True, help="directory of the image build's objects and .su files")
    ap.add_argument("--entry", default="PlatformTuningPeiEntryPoint")
    ap.add_argument("--budget", type=int, default=stack_budget(),
                    help="bytes the report compares the worst case with (default: cmake/stack_budget.txt)")
    ap.add_argument("--llvm", default="/usr/lib/llvm-14/bin", help="where llvm-objdump and llvm-nm are")
    args = ap.parse_args()

    objects = sorted(glob.glob(os.path.join(args.objects, "**", "*.obj"), recursive=True))
    su_files = sorted(glob.glob(os.path.join(args.objects, "**", "*.su"), recursive=True))
    if not objects or not su_files:
        print("no objects or .su files under %s: build the ia32 preset first" % args.objects, file=sys.stderr)
        return 2
    objdump, nm = os.path.join(args.llvm, "llvm-objdump"), os.path.join(args.llvm, "llvm-nm")
    functions, externals, address_taken, data = load_objects(objdump, nm, objects)
    load_su(functions, su_files)
    for f in functions.values():
        analyse(f)

    load_argument_bytes(os.path.join(args.llvm, "llvm-undname"), functions)
    graph = Graph(functions, externals, address_taken)
    declared = {(symbol, callee) for symbol, callee, _, _ in CALLBACK_EDGES}
    for symbol, callee in sorted(graph.implied_edges(data) - declared):
        graph.problems.append("callback table: the code passes %s, which can run %s inside the service call, "
                              "but no row declares it" % (symbol, callee))
    for f in functions.values():
        if f.su is None:
            graph.problems.append("%s has no .su line" % f.name)
        for u in f.unknown:
            graph.problems.append("%s: stack effect of %s not known" % (f.name, u))

    memo = {}
    # Each root's figure starts with what its caller pushes: the arguments and the return address.
    results = []
    for k in graph.roots(args.entry):
        pushed = graph.pushed_to_call(functions[k])
        below, path = graph.worst(k, memo, set())
        results.append((pushed + below, pushed, path, k))
    if not results:
        graph.problems.append("no root to start from")
    for p in graph.problems:
        print("problem: " + p)
    if not results:
        return 1
    total, pushed, path, root = max(results, key=lambda r: r[0])

    print("Static stack, worst case: %d bytes (budget %d: %s), from %s" % (
        total, args.budget, "within" if total <= args.budget else "over by %d" % (total - args.budget),
        functions[root].name))
    print("  counted: each frame's .su bytes, the argument bytes it pushes at the call, 4 per return address,")
    print("  and the arguments and return address the PEI core or another module pushes to call a root or")
    print("  a callback; not counted: frames of the PEI core and other modules between a service call and a callback")
    print("  %6s %6s %7s  %s" % ("frame", "args", "total", "function  (how the next one is reached)"))
    running = pushed
    print("  %6s %6d %7d  arguments and return address of the call into %s" % (
        "", pushed - RETURN_ADDRESS, running, functions[root].name))
    for key, cost, callee, how, core_pushed in path:
        f = functions[key]
        su = f.su or 0
        running += cost
        if callee is None:
            print("  %6d %6d %7d  %s  (deepest point: a call out of the module, or its own frame)" % (
                su, max(0, cost - su - RETURN_ADDRESS), running, f.name))
            continue
        print("  %6d %6d %7d  %s  (%s, +4 return address)" % (
            su, cost - su - (RETURN_ADDRESS if how != "tail call" else 0), running, f.name,
            how if how in ("call", "tail call") else "callback: " + how))
        if core_pushed:
            running += core_pushed
            print("  %6s %6d %7d  arguments and return address the PEI core pushes to call %s" % (
                "", core_pushed - RETURN_ADDRESS, running, functions[callee].name))
    print("Worst case per root (functions the PEI core or another module may call), its caller's pushes included:")
    for worst, _, _, key in sorted(results, key=lambda r: -r[0]):
        print("  %7d  %s" % (worst, functions[key].name))
    if total > args.budget:
        print("over budget: the worst case is %d bytes, the budget %d" % (total, args.budget))
    return 1 if graph.problems or total > args.budget else 0


if __name__ == "__main__":
    sys.exit(main())
